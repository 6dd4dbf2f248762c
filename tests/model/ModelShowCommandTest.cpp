// kvtdiag model show with a chosen language: the lists of the sample models as a model
// author sees them.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/TempFolder.h"

namespace {

class ModelShowCommand : public ::testing::Test {
protected:
    KvtdiagResult Show(const std::string& arguments) {
        // Adjacent string literals join KVTLL_SAMPLE_DIR into the option text, so the macro must
        // expand to a string literal. With --json every run prints a JSON report on standard
        // output, failing runs included.
        return RunKvtdiag("--json --install '" KVTLL_SAMPLE_DIR "' model show " + arguments, m_folder.File("err.txt"));
    }
    // The first row of a list whose column has this value.
    static nlohmann::json Row(const nlohmann::json& report, const char* list, const char* column, const std::string& value) {
        for (const auto& row : report[list])
            if (row[column] == value) return row;
        // A missing row is a non-fatal failure: the empty object returned lets the remaining
        // checks of the case run and fail on their own.
        ADD_FAILURE() << "no row with " << column << " " << value << " in " << list;
        return nlohmann::json::object();
    }

    TempFolder m_folder;
};

TEST_F(ModelShowCommand, ListsTheModelInTheChosenLanguage) {
    struct Case {
        const char* lang;
        const char* lowerLang;   // the code as typed: letter case does not matter
        const char* table;
        const char* dtc;
        const char* off;     // the text of device value 0 of OnOff
        const char* test;
        const char* on;      // the first text of the combo
    };
    // Both cases read the same model, so only the texts differ; keys, lids, counts and device
    // values stay the same.
    const Case cases[] = {
        {"USE", "USE", "Engine", "Coolant Temperature Sensor", "OFF", "Fuel Pump", "ON"},
        {"DEU", "deu", "Motor", "Kühlmitteltemperatursensor", "AUS", "Kraftstoffpumpe", "EIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // The code is typed as deu, yet the language file found is SL200.DEU.xml, named with the
        // upper-case code.
        const KvtdiagResult run = Show(std::string("SL200 --lang ") + c.lowerLang);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const nlohmann::json report = nlohmann::json::parse(run.out);
        EXPECT_EQ(report["languageFile"], std::string(KVTLL_SAMPLE_DIR) + "/CONF/SL200/Operation/SL200." + c.lang + ".xml");
        // The table is found by its lid, which does not change with the language, while its name
        // is the translated text.
        const nlohmann::json table = Row(report, "tables", "lid", "T_ENGINE");
        EXPECT_EQ(table["name"], c.table);
        EXPECT_EQ(table["section"], "DataList");
        EXPECT_EQ(table["parameters"], (nlohmann::json{"SL_RPM (prior)", "SL_ECT (prior)", "SL_TPS", "SL_RUN"}));   // level 2 hidden
        EXPECT_EQ(table["items"], 4);
        EXPECT_EQ(Row(report, "dtcs", "lid", "DTC_0105")["name"], c.dtc);
        const nlohmann::json values = Row(report, "dataTypes", "name", "OnOff")["values"];
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[0]["deviceValue"], "0");
        EXPECT_EQ(values[0]["text"], c.off);
        const nlohmann::json test = Row(report, "tests", "lid", "FT_PUMP");
        EXPECT_EQ(test["name"], c.test);
        EXPECT_EQ(test["control"], "ComboBox OnOffCombo");
        EXPECT_EQ(Row(report, "combos", "key", "OnOffCombo")["texts"][0], c.on);
        // Translation changes names only: the model holds five DTCs in every language.
        EXPECT_EQ(report["dtcs"].size(), 5u);
    }
}

TEST_F(ModelShowCommand, AnUnknownLanguageCodeIsAUsageError) {
    // An unknown code, an empty one and a file name in place of a code are all usage errors, exit
    // code 2. The option is named in both the error text and the JSON error.
    for (const char* code : {"XYZ", "", "USE.xml"}) {
        // The quotes keep even the empty code as an argument of its own.
        const KvtdiagResult run = Show(std::string("SL200 --lang '") + code + "'");
        EXPECT_EQ(run.exitCode, 2) << code;
        EXPECT_NE(run.err.find("--lang"), std::string::npos) << run.err;
        const nlohmann::json out = nlohmann::json::parse(run.out);
        EXPECT_EQ(out["ok"], false);
        EXPECT_NE(out["error"]["message"].get<std::string>().find("--lang"), std::string::npos) << run.out;
    }
    // A near miss of a known code gets a suggestion: DUE is answered with DEU.
    const KvtdiagResult typo = Show("SL200 --lang DUE");
    EXPECT_NE(typo.err.find("did you mean 'DEU'?"), std::string::npos) << typo.err;
}

}  // namespace
