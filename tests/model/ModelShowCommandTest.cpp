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
        return RunKvtdiag("--json --install '" KVTLL_SAMPLE_DIR "' model show " + arguments, m_folder.File("err.txt"));
    }
    // The first row of a list whose column has this value.
    static nlohmann::json Row(const nlohmann::json& report, const char* list, const char* column, const std::string& value) {
        for (const auto& row : report["lists"][list])
            if (row[column] == value) return row;
        ADD_FAILURE() << "no row with " << column << " " << value << " in " << list;
        return nlohmann::json::object();
    }

    TempFolder m_folder;
};

TEST_F(ModelShowCommand, ListsTheModelInTheChosenLanguage) {
    struct Case {
        const char* lang;
        const char* table;
        const char* dtc;
        const char* values;
        const char* test;
        const char* combo;
    };
    const Case cases[] = {
        {"USE", "Engine", "Coolant Temperature Sensor", "0=OFF, 1=ON", "Fuel Pump", "ON, OFF"},
        {"DEU", "Motor", "Kühlmitteltemperatursensor", "0=AUS, 1=EIN", "Kraftstoffpumpe", "EIN, AUS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const KvtdiagResult run = Show(std::string("SL200 --lang ") + c.lang);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const nlohmann::json report = nlohmann::json::parse(run.out);
        EXPECT_EQ(report["languageFile"], std::string(KVTLL_SAMPLE_DIR) + "/CONF/SL200/Operation/SL200." + c.lang + ".xml");
        const nlohmann::json table = Row(report, "tables", "lid", "T_ENGINE");
        EXPECT_EQ(table["name"], c.table);
        EXPECT_EQ(table["section"], "DataList");
        EXPECT_EQ(table["parameters"], "SL_RPM (prior), SL_ECT (prior), SL_TPS, SL_RUN");   // level 2 hidden
        EXPECT_EQ(Row(report, "dtcs", "lid", "DTC_0105")["name"], c.dtc);
        EXPECT_EQ(Row(report, "dataTypes", "name", "OnOff")["values"], c.values);
        const nlohmann::json test = Row(report, "tests", "lid", "FT_PUMP");
        EXPECT_EQ(test["name"], c.test);
        EXPECT_EQ(test["control"], "ComboBox OnOffCombo");
        EXPECT_EQ(Row(report, "combos", "key", "OnOffCombo")["texts"], c.combo);
        EXPECT_EQ(report["lists"]["dtcs"].size(), 5u);
    }
}

TEST_F(ModelShowCommand, AnUnknownLanguageCodeIsAUsageError) {
    for (const char* code : {"XYZ", "use", "", "USE.xml"}) {
        const KvtdiagResult run = Show(std::string("SL200 --lang '") + code + "'");
        EXPECT_EQ(run.exitCode, 2) << code;
        EXPECT_NE(run.err.find("--lang"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

}  // namespace
