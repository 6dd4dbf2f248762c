// kvtdiag model show as a model author uses it: what was built from a file, the read type,
// every parameter, and clear failures for files that cannot be read.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/TempFolder.h"

namespace {

// Its runs print plain text unless the arguments ask for --json; the error file lives in the
// fixture's temporary folder.
class ModelShowReport : public ::testing::Test {
protected:
    KvtdiagResult Run(const std::string& arguments) {
        return RunKvtdiag("--install '" KVTLL_SAMPLE_DIR "' " + arguments, m_folder.File("err.txt"));
    }
    // A failed run records a non-fatal failure and returns an empty object instead of parsing
    // output that may not be a report, so the test goes on.
    nlohmann::json Json(const std::string& arguments) {
        const KvtdiagResult run = Run("--json model show " + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.exitCode == 0 ? nlohmann::json::parse(run.out) : nlohmann::json::object();
    }
    // Returns the first row of the sections list with this name; a missing one fails the test but
    // still returns an empty object.
    static nlohmann::json Section(const nlohmann::json& report, const std::string& name) {
        for (const auto& row : report["sections"])
            if (row["section"] == name) return row;
        ADD_FAILURE() << "no section " << name;
        return nlohmann::json::object();
    }

    TempFolder m_folder;
};

TEST_F(ModelShowReport, ReportsVersionsPagesFeaturesAndSections) {
    const nlohmann::json report = Json("LF400");
    EXPECT_EQ(report["protocol"], 2);
    EXPECT_EQ(report["modelVersion"], "2.4");
    EXPECT_EQ(report["formatVersion"], "2.1");
    EXPECT_EQ(report["deviceType"], 2);
    EXPECT_EQ(report["ok"], true);
    // Looks up a page row the same way Section looks up a section.
    const auto page = [&report](const char* name) {
        for (const auto& entry : report["pages"])
            if (entry["page"] == name) return entry;
        ADD_FAILURE() << "no page " << name;
        return nlohmann::json::object();
    };
    EXPECT_EQ(report["pages"].size(), 9u);
    EXPECT_EQ(page("DriveRecorder")["active"], true);
    EXPECT_EQ(page("MaintenanceSchedule")["active"], true);
    // resetFeature is reported per page: the DTC page has it, the DataList page does not.
    EXPECT_EQ(page("DTC")["resetFeature"], true);
    EXPECT_EQ(page("DataList")["resetFeature"], false);
    // A model with two DTCList sections lists them as #1 and #2, each with its own item count: 3
    // and 2 here.
    const nlohmann::json first = Section(report, "DTCList #1");
    EXPECT_EQ(first["detail"], "type Persistent");
    EXPECT_EQ(first["items"], 3);
    EXPECT_EQ(Section(report, "DTCList #2")["items"], 2);
    EXPECT_EQ(Section(report, "General/ParameterList")["parameters"], 10);
    EXPECT_EQ(Section(report, "DriveRecorder")["groups"], 3);
}

TEST_F(ModelShowReport, ReadTypeLimitsTheSections) {
    // The read type is given in hexadecimal: 0x004 is reported as readType 4. It builds only the
    // parameter list, the data types and the data list, and the other sections are listed as not
    // built.
    const nlohmann::json report = Json("CN600 --read-type 0x004");
    for (const char* built : {"General/ParameterList", "DataTypeList", "DataList"})
        EXPECT_EQ(Section(report, built)["built"], true) << built;
    for (const char* skipped : {"DTCList", "HistoryList", "SimpleDiagnosis", "FunctionTest/DataTestTableList"})
        EXPECT_EQ(Section(report, skipped)["built"], false) << skipped;
    EXPECT_EQ(report["readType"], 4);
}

TEST_F(ModelShowReport, ListsEveryParameterWithItsFormats) {
    const nlohmann::json report = Json("SL200 --parameters");
    bool found = false;
    for (const auto& row : report["parameters"]) {
        // Rows are matched on key and unit together, so a key whose formats have several units can
        // show up in several rows; here the row of SL_ECT in °F is wanted.
        if (row["key"] != "SL_ECT" || row["unit"] != "°F") continue;
        found = true;
        EXPECT_EQ(row["list"], "General");
        EXPECT_EQ(row["formula"], "(DATA-40)*1.8+32");
        EXPECT_EQ(row["decimalPlaces"], 0);
        EXPECT_EQ(row["thresholds"], "-40 - 248");
        EXPECT_EQ(row["graph"], nlohmann::json::array({0.0, 1.0}));
    }
    EXPECT_TRUE(found);
    // Without --parameters the report has no parameters key at all, not even an empty list.
    EXPECT_FALSE(Json("SL200").contains("parameters"));
}

TEST_F(ModelShowReport, FilesThatCannotBeReadFailClearly) {
    TempFolder::Write(m_folder.File("broken.xml"), "<ModelDefinition>\n  <General>");
    TempFolder::Write(m_folder.File("list.xml"), "<ProductList><ProductInfo Name=\"A\"/></ProductList>");
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // Exit code 1 marks a file that was given but cannot be read. Exit code 2 marks a usage error:
    // an unknown product, a close misspelling, a protocol out of range, a file path without
    // --protocol, or a read type out of range.
    const Case cases[] = {
        {"model show '" + m_folder.File("broken.xml") + "' --protocol 2", 1,
         "broken.xml is not well-formed XML: line 2, column 11: "},
        {"model show '" + m_folder.File("list.xml") + "' --protocol 2", 1,
         "list.xml holds no model definition: nothing under its root element <ProductList>"},
        {"model show '" + m_folder.File("missing.xml") + "' --protocol 2", 1, "no such file: "},
        {"model show NOPRODUCT", 2, "no product \"NOPRODUCT\" in the product list"},
        {"model show SL20", 2, "(did you mean 'SL200'?)"},
        {"model show SL200 --protocol 5", 2, "--protocol"},
        {"model show '" + m_folder.File("broken.xml") + "'", 2, "--protocol"},
        {"model show SL200 --read-type 0x200", 2, "--read-type"},
    };
    for (const Case& c : cases) {
        // Each case runs twice. As plain text the message goes to the error stream and nothing
        // goes to standard output; with --json the same message appears as error.message in the
        // JSON output.
        const KvtdiagResult run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << c.arguments;
        const KvtdiagResult json = Run("--json " + c.arguments);
        EXPECT_EQ(json.exitCode, c.exitCode) << c.arguments;
        EXPECT_NE(nlohmann::json::parse(json.out)["error"]["message"].get<std::string>().find(c.message),
                  std::string::npos)
            << json.out;
    }
}

}  // namespace
