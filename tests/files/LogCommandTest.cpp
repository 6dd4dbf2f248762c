// kvtdiag log show, export and list, run as a user would on logs written by the library.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/TempInstallation.h"
#include "files/CSVWriter.h"
#include "files/LogDataNode.h"
#include "platform/HostProfile.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

class LogCommandTest : public ::testing::Test {
protected:
    // Every profile read during a test goes to m_profile, so the settings WriteDtcLog makes end up
    // in the header. TearDown clears the pointer because m_profile is destroyed with the fixture.
    void SetUp() override { SetHostProfile(&m_profile); }
    void TearDown() override { SetHostProfile(nullptr); }

    std::filesystem::path File(const std::string& name) const { return m_install.Base() / name; }
    // Appends --install with the temporary installation and sends stderr to a file beside that
    // folder, not inside it. As a result, the folder listing in ExportToARefusedPathWritesNothing
    // sees only the files the test made.
    KvtdiagResult Kvtdiag(const std::string& arguments) const {
        return RunKvtdiag(arguments + " --install '" + m_install.BaseText() + "'", m_install.Base().parent_path() / "stderr.txt");
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Unlike Kvtdiag, this passes no --install and puts the options before the subcommand, so
    // --json acts as a global option. It keeps its stderr file inside the installation folder.
    KvtdiagResult Show(const std::filesystem::path& file, const std::string& options = "") const {
        return RunKvtdiag(options + " log show '" + file.string() + "'", m_install.Base() / "stderr.txt");
    }

    // A DTC log as the DTC page writes it: header, titles, keys and two rows.
    std::filesystem::path WriteDtcLog() {
        // The header is built from the profile when WriteLogHeader runs, so these settings must be
        // in place before that call. The two frame numbers are run together with no separator,
        // giving FR1FR2 in the Serial Number row that the show tests expect.
        m_profile.WriteProfileString(u"InputInfo", u"Frame Number1", u"FR1");
        m_profile.WriteProfileString(u"InputInfo", u"Frame Number2", u"FR2");
        m_profile.WriteProfileString(u"InputInfo", u"Customer Code", u"J\u00fcrgen \"JB\" Bauer");
        const std::filesystem::path path = File("dtc.csv");
        CCSVWriter writer;
        EXPECT_NE(writer.CreateCSV(CString(path.string())), 0);
        // Writes the eight-row header block, whose last row is blank. The title row written next
        // is therefore the first row after the block.
        CLogDataNode().WriteLogHeader(&writer);
        for (const char16_t* text : {u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description", u"Coolant (\u00b0C)"})
            writer.AddColumn(CString(text));
        writer.NextRow();
        // The key row has one field per title, and every field is empty except the one under the
        // coolant column.
        for (const char16_t* text : {u"", u"", u"", u"", u"", u"dpA="}) writer.AddColumn(CString(text));
        writer.NextRow();
        for (const char16_t* text : {u"10: 2: 3 456", u"P0117", u"Coolant low, \"check\"", u"L1", u"", u"-12.5"})
            writer.AddColumn(CString(text));
        writer.NextRow();
        // This row has five fields, one fewer than the titles. Show returns it short, while export
        // pads it to the title count.
        for (const char16_t* text : {u"10: 2: 4 001", u"P0300", u"Misfire", u"L2", u""}) writer.AddColumn(CString(text));
        writer.NextRow();
        writer.CloseCSV();
        return path;
    }

    TempInstallation m_install;
    CMemoryHostProfile m_profile;
};

TEST_F(LogCommandTest, ShowsHeaderAndRowsAsJson) {
    const KvtdiagResult result = Show(WriteDtcLog(), "--json");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json log = nlohmann::json::parse(result.out);
    EXPECT_EQ(log["ok"], true);
    // Seven entries, not eight, because the blank row that ends the header block is not listed.
    ASSERT_EQ(log["header"].size(), 7u);
    EXPECT_EQ(log["header"][0]["label"], "Model Name");
    // The label's values are eleven empty fields followed by the field that starts with "::". The
    // third quoted part of that field is the model version, 0.1 when no model is loaded.
    EXPECT_EQ(log["header"][0]["values"].size(), 12u);
    EXPECT_EQ(log["header"][0]["values"][11], "::\"\",\"\",\"0.1\",\"\"");
    // The Serial Number entry holds the two frame numbers run together as a single value.
    EXPECT_EQ(log["header"][1]["values"], nlohmann::json::array({"FR1FR2"}));
    EXPECT_EQ(log["header"][3]["values"], nlohmann::json::array({"J\u00fcrgen \"JB\" Bauer"}));
    EXPECT_EQ(log["header"][6]["label"], "Dealer Code");
    EXPECT_EQ(log["titles"], nlohmann::json::array({"TimeStamp", "DTCCode", "DTCName", "Lid", "Description", "Coolant (\u00b0C)"}));
    ASSERT_EQ(log["rows"].size(), 3u);   // the key row, then one row per DTC
    EXPECT_EQ(log["rows"][0][5], "dpA=");
    EXPECT_EQ(log["rows"][1], nlohmann::json::array({"10: 2: 3 456", "P0117", "Coolant low, \"check\"", "L1", "", "-12.5"}));
    // The five-field row comes back with five values; show does not pad it to the six titles.
    EXPECT_EQ(log["rows"][2].size(), 5u);
}

TEST_F(LogCommandTest, ShowsATable) {
    const KvtdiagResult result = Show(WriteDtcLog());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The table pads its columns with a varying number of spaces, so each gap is matched with "
    // +".
    EXPECT_THAT(result.out, ContainsRegex("\nSerial Number +FR1FR2\n"));
    EXPECT_THAT(result.out, ContainsRegex("\nCustomer Name +J\u00fcrgen \"JB\" Bauer\n"));
    EXPECT_THAT(result.out, ContainsRegex("\nTimeStamp +DTCCode +DTCName +Lid +Description +Coolant \\(\u00b0C\\)\n"));
    // The empty Description field leaves only padding between L1 and -12.5, which the single " +"
    // absorbs.
    EXPECT_THAT(result.out, ContainsRegex("\n10: 2: 3 456 +P0117 +Coolant low, \"check\" +L1 +-12.5\n"));
    // The count includes the key row, as the JSON rows do.
    EXPECT_THAT(result.out, HasSubstr("\n3 rows\n"));
}

TEST_F(LogCommandTest, RefusesWhatIsNotALog) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The UTF-16 little-endian byte-order mark that a log must start with.
    const std::string mark("\xFF\xFE", 2);
    // Each case passes one more check than the one before it: first no mark, then the mark alone,
    // then the mark with fewer than eight rows, then eight rows whose first is not Model Name. The
    // expected reason shows which check refused the file.
    const Case cases[] = {
        {"text.csv", "\"Model Name\",\"x\",\n", "does not start with the UTF-16 mark"},
        {"short.csv", mark, "too short"},
        {"cut.csv", mark + std::string("\"\0M\0\n\0", 6), "ends inside the eight-row header block"},
        {"other.csv", mark + std::string("\"\0a\0\n\0\n\0\n\0\n\0\n\0\n\0\n\0\n\0", 20),
         "does not start with the rows \"Model Name\""},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = File(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        const KvtdiagResult result = Show(path);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.name << ": " << result.err;
        // A refused file prints nothing on stdout. The reason goes to stderr, and the exit code is
        // 1.
        EXPECT_TRUE(result.out.empty()) << c.name;
    }
    // A path that does not exist and the installation folder itself are both refused at the open
    // step, before any content check.
    for (const std::filesystem::path& path : {File("missing.csv"), m_install.Base()}) {
        const KvtdiagResult result = Show(path);
        EXPECT_EQ(result.exitCode, 1) << path;
        EXPECT_NE(result.err.find("cannot open"), std::string::npos) << result.err;
    }
}

// The DTC log as plain CSV: the titles (the unit in the title already), no key row, one
// row per DTC as long as the titles; a field with a comma or a quote is quoted.
TEST_F(LogCommandTest, ExportsPlainCsvWithoutTheKeyRow) {
    const std::filesystem::path log = WriteDtcLog();
    // The DTC name shows the quoting rule: the field is wrapped in quotes and each inner quote is
    // doubled, so Coolant low, "check" becomes "Coolant low, ""check""". The last row ends in an
    // empty sixth field, added to match the six titles.
    const std::string expected =
        "TimeStamp,DTCCode,DTCName,Lid,Description,Coolant (\u00b0C)\n"
        "10: 2: 3 456,P0117,\"Coolant low, \"\"check\"\"\",L1,,-12.5\n"
        "10: 2: 4 001,P0300,Misfire,L2,,\n";

    const KvtdiagResult toStdout = Kvtdiag("log export '" + log.string() + "'");
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, expected);

    const std::filesystem::path out = File("dtc-utf8.csv");
    // With -o the CSV goes to the file, which leaves stdout free for the --json document that
    // reports what was written.
    const KvtdiagResult toFile = Kvtdiag("--json log export '" + log.string() + "' -o '" + out.string() + "'");
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(Read(out), expected);
    const nlohmann::json document = nlohmann::json::parse(toFile.out);
    EXPECT_EQ(document["output"], out.string());
    // Two rows, because the key row is neither exported nor counted.
    EXPECT_EQ(document["rows"], 2);
    EXPECT_EQ(document["columns"].size(), 6u);
}

// An output that cannot be written fails with the reason and leaves nothing behind: no
// half-written file, no temporary file, the log itself untouched.
TEST_F(LogCommandTest, ExportToARefusedPathWritesNothing) {
    const std::filesystem::path log = WriteDtcLog();
    const std::string logBytes = Read(log);
    // An existing empty folder, so that one case can name a directory as the output.
    std::filesystem::create_directory(File("folder"));
    struct Case {
        std::filesystem::path out;
        const char* reason;
    };
    // The output is, in turn, inside a folder that does not exist, a directory, and the log being
    // exported.
    const Case cases[] = {
        {File("missing") / "out.csv", "cannot write"},
        {File("folder"), "cannot write"},
        {log, "will not write over the log itself"},
    };
    for (const Case& c : cases) {
        const KvtdiagResult run = Kvtdiag("log export '" + log.string() + "' -o '" + c.out.string() + "'");
        EXPECT_EQ(run.exitCode, 1) << c.out;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.out << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // The log is byte for byte unchanged, including after the case that names it as its own
    // output.
    EXPECT_EQ(Read(log), logBytes);
    EXPECT_TRUE(std::filesystem::is_empty(File("folder")));
    std::vector<std::string> names;
    // Lists the installation folder. Kvtdiag keeps its stderr file outside that folder, so any
    // name beyond the log and the folder was left by export.
    for (const auto& entry : std::filesystem::directory_iterator(m_install.Base()))
        names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("dtc.csv", "folder")) << "no temporary file left";

    const KvtdiagResult json = Kvtdiag("--json log export '" + log.string() + "'");
    // Without -o, both the CSV and the JSON document would go to stdout. That pairing is refused
    // as a usage error, exit 2, rather than the exit 1 of a failed write.
    EXPECT_EQ(json.exitCode, 2) << "the CSV and the document cannot share stdout";
}

// The installation's logs, newest first by the time their name holds (else their last
// change), each with the kind its folder holds, its product and size; filtered by product
// (as the product list spells it) and kind.
TEST_F(LogCommandTest, ListsTheInstallationsLogsNewestFirst) {
    // The sample product list supplies the product spellings that the listing reports and that the
    // --device filter is matched against.
    m_install.WriteFile("ProductList.xml", Read(std::filesystem::path(KVTLL_SAMPLE_DIR) / "ProductList.xml"));
    struct Log {
        const char* file;
        size_t size;
    };
    // Each file has its own size, so the size field shows which file sits at each position. The
    // last file has no time in its name.
    const Log logs[] = {
        {"CONF/LF400/Log/DTC/261214_072209_LOG_DTC_02_LF400_NULLNULL.csv", 10},
        {"CONF/LF400/Log/Data List/261214_080000_LOG_DATA LIST_02_LF400_NULLNULL.csv", 20},
        {"CONF/SL200/Log/All DTC History/261213_235959_LOG_ALL DTC HISTORY_01_SL200_NULLNULL.csv", 30},
        {"CONF/SL200/Log/Device Configuration/261215_000000_LOG_REWRITE_01_SL200_NULLNULL.csv", 40},
        {"CONF/SL200/Log/Onboard Snapshot/renamed.csv", 50},
    };
    for (const Log& log : logs) m_install.WriteFile(log.file, std::string(log.size, 'x'));
    // The renamed file has no time in its name, so it is placed by its last change. Setting that
    // years back makes it sort after every log whose name holds a time.
    std::filesystem::last_write_time(m_install.Base() / logs[4].file,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 3));

    const KvtdiagResult all = Kvtdiag("--json log list");
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const nlohmann::json listed = nlohmann::json::parse(all.out)["logs"];
    ASSERT_EQ(listed.size(), 5u) << listed;
    // The kind comes from the folder: Device Configuration gives rewrite, Data List gives
    // datalist, DTC gives dtc, All DTC History gives history and Onboard Snapshot gives snapshot.
    const char* kinds[] = {"rewrite", "datalist", "dtc", "history", "snapshot"};
    // Maps each listed position to its index in logs. By the times in their names, index 3 is
    // newest, then 1, 0 and 2, and the renamed file comes last.
    const size_t order[] = {3, 1, 0, 2, 4};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(listed[i]["file"], (m_install.Base() / logs[order[i]].file).string()) << i;
        EXPECT_EQ(listed[i]["kind"], kinds[i]) << i;
        EXPECT_EQ(listed[i]["size"], logs[order[i]].size) << i;
    }
    // The time is taken from the stamp at the start of the name and printed with a four-digit
    // year, dashes and colons.
    EXPECT_EQ(listed[0]["time"], "2026-12-15 00:00:00");
    EXPECT_EQ(listed[0]["product"], "SL200");
    EXPECT_EQ(listed[1]["product"], "LF400");

    // Returns the file names listed for the given options, or none when the run fails. A failed
    // run then shows up as a failed comparison below instead of a JSON parse error.
    const auto files = [&](const std::string& options) {
        const KvtdiagResult run = Kvtdiag("--json log list " + options);
        EXPECT_EQ(run.exitCode, 0) << options << ": " << run.err;
        std::vector<std::string> names;
        if (run.exitCode != 0) return names;
        const nlohmann::json document = nlohmann::json::parse(run.out);
        for (const auto& log : document["logs"])
            names.push_back(std::filesystem::path(log["file"].get<std::string>()).filename().string());
        return names;
    };
    const auto name = [&](size_t i) { return std::filesystem::path(logs[i].file).filename().string(); };
    // The product filter ignores case, and the result keeps the newest-first order.
    EXPECT_EQ(files("--device lf400"), (std::vector<std::string>{name(1), name(0)}));
    EXPECT_EQ(files("--kind dtc"), (std::vector<std::string>{name(0)}));
    // --latest keeps only the newest log left after filtering.
    EXPECT_EQ(files("--device SL200 --latest"), (std::vector<std::string>{name(3)}));
    // Filters combine. A product with no log of the requested kind gives an empty list, still with
    // exit 0.
    EXPECT_EQ(files("--device LF400 --kind history"), std::vector<std::string>{});

    const KvtdiagResult text = Kvtdiag("log list --kind datalist");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The text form prints time, kind, product and size, then the full path, one log per line.
    EXPECT_THAT(text.out, ContainsRegex("\n2026-12-14 08:00:00 +datalist +LF400 +20 +/"));

    const KvtdiagResult badKind = Kvtdiag("log list --kind freeze");
    EXPECT_EQ(badKind.exitCode, 2);
    // An unknown kind is a usage error, exit 2, and the message names every accepted kind.
    EXPECT_THAT(badKind.err, HasSubstr("give one of dtc, datalist, history, snapshot, rewrite"));
}

}  // namespace
