// Import of legacy result files: classification, header checks, conversion into logs.
#include <clocale>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/CSVReader.h"
#include "files/LGFDTC.h"
#include "files/LGFManager.h"
#include "files/LogDataNode.h"
#include "model/DTCItem.h"
#include "pages/DTCPageLogic.h"
#include "pages/DataListPageLogic.h"
#include "platform/FileSystem.h"
#include "support/FileSizeLimit.h"
#include "support/TempInstallation.h"
#include "utillib/CSVData.h"
#include "utillib/ClassRef.h"
#include "values/ParameterItemValue.h"

namespace {

// A DTC result file as the older tool writes it: header lines, a permanent DTC count followed by
// that many "DTC:" lines, then the Freeze Data section with its titles and one record per DTC. It
// names two devices, so an import must be told which one to use.
const std::string kDTCFile =
    "KVT Result File,DTC\n"
    "Device:,LF400,LF400-E\n"
    "ECU ID:,0712345601\n"
    "Result:,KVT_DTC_140801_100203_SN104711\n"
    "Date:,2014/08/01,yyyy/mm/dd\n"
    "Time:,10:02:03\n"
    "Permanent DTCs:,2,\n"
    "DTC: 0117 - Coolant temperature sensor low\n"
    "DTC: 00300 - Random misfire\n"
    "Freeze Data\n"
    "DTC,Name,Engine Speed (rpm),Coolant (degC)\n"
    "P0117,Coolant temperature sensor low,820,-12.5\n"
    "P0562,System voltage low,1510,84.0\n";

// A snapshot result file with one device, a day-first date whose format field says so, and a Data
// List section of titles and two timed records.
const std::string kSnapshotFile =
    "KVT Result File,SnapShot\n"
    "Device:,LF400\n"
    "ECU ID:,0712345601\n"
    "Result:,KVT_SNAP_010814_093000_SN104711\n"
    "Date:,01/08/2014,dd/mm/yyyy\n"
    "Time:,09:30:00\n"
    "Data List\n"
    "Time,Engine Speed (rpm),Coolant (degC)\n"
    "0.0,815,82.5\n"
    "0.5,1240,82.6\n";

// Puts a '\r' before every '\n', so "a\nb" becomes "a\r\nb"; text that already had "\r\n" would
// get "\r\r\n", so only LF-only text is passed in.
std::string WithCRLF(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// The file's header lines (up to its section line) followed by another section.
std::string WithSection(const std::string& file, const std::string& section) {
    // The section's first line is looked up in the file and everything before it is kept. For
    // "Freeze Data\n..." on kDTCFile, the header and permanent DTC lines stay and the freeze
    // section is replaced. If that line is not in the file, find gives npos and the whole file is
    // kept with the section appended.
    return file.substr(0, file.find(section.substr(0, section.find('\n')))) + section;
}

// Reads a written log back into rows of UTF-8 fields, one row per line until the reader is at its
// end. The first line is split by CLogDataNode::SplitFirstRow. Every other line is split by
// CCSVData::GetCSVField with a growing index until it returns false, which is how the tests below
// see an empty separator row as an empty vector.
std::vector<std::vector<std::string>> ReadLog(const CString& path) {
    std::vector<std::vector<std::string>> rows;
    CCSVReader reader;
    EXPECT_TRUE(reader.Open(path));
    CString line;
    bool first = true;
    while (!reader.IsAtEnd()) {
        reader.ReadLine(line, 4096);
        std::vector<std::string> fields;
        if (first) {
            line.Insert(0, u"\"");   // the quote the reader skipped
            for (const CString& field : CLogDataNode::SplitFirstRow(line)) fields.push_back(field.ToUtf8());
            first = false;
        } else {
            CString field;
            for (int i = 0; CCSVData::GetCSVField(line, field, i); ++i) fields.push_back(field.ToUtf8());
        }
        rows.push_back(fields);
    }
    return rows;
}

using Rows = std::vector<std::vector<std::string>>;

// The products of the installation: LF400 and its variant LF400-E, both with the LF400 model.
const std::string kProductList = R"x(<?xml version="1.0" encoding="utf-8"?>
<ProductList>
  <ProductInfo Name="LF400" CategoryCode="2" ModelCodeUpper="40" ModelCodeLower="02" TypeCodeUpper="01"
               TypeCodeLower="02" DataVersionCode="03" Rewrite="1" ModelXmlName="LF400.xml" Protocol="2"/>
  <ProductInfo Name="LF400-E" CategoryCode="2" ModelCodeUpper="40" ModelCodeLower="03" TypeCodeUpper="01"
               TypeCodeLower="02" DataVersionCode="03" Rewrite="1" ModelXmlName="LF400.xml" Protocol="2"/>
</ProductList>
)x";

// Each test gets a fresh installation whose product list names LF400 and LF400-E but has no
// product folders, and a manager that imports into it.
class LGFImportTest : public ::testing::Test {
protected:
    LGFImportTest() { m_install.WriteFile("ProductList.xml", kProductList); }
    // Input files go under the installation's in folder, apart from the CONF tree the import
    // writes; the full path is returned for Open.
    CString Write(const std::string& name, const std::string& content) {
        m_install.WriteFile("in/" + name, content);
        return CString((m_install.Base() / "in" / name).string());
    }
    // Where a device's imported logs land: CONF/<device>/Log/Temp under the installation.
    std::filesystem::path TempLogs(const std::string& device = "LF400") const {
        return m_install.Base() / "CONF" / device / "Log" / "Temp";
    }
    // Runs one import: the device is set first, then Open converts the file and fills files with
    // the logs written. Open's result is kept in m_result, which these tests read as 1 for
    // converted and 0 for refused. The error and warnings are read from the manager afterwards.
    CStringArray Import(const CString& path, const CString& device = u"LF400") {
        m_manager.SetSelectedDevice(device);
        CStringArray files;
        m_result = m_manager.Open(path, files);
        return files;
    }

    TempInstallation m_install;
    CLGFManager m_manager;
    // Holds -1 until the first Import runs; the tests compare it only with 1 and 0.
    int m_result = -1;
};

// The expected name joins the date field 140801 (from 2014/08/01), the time 100203, LOG_DTC, the
// 07 the ECU ID begins with, the chosen device, and the serial SN104711 from the last piece of the
// Result line.
TEST_F(LGFImportTest, DTCReadOutBecomesADTCLogThatReadsBack) {
    const CStringArray files = Import(Write("dtc.csv", kDTCFile));
    ASSERT_EQ(m_result, 1) << m_manager.GetError().ToUtf8();
    ASSERT_EQ(files.GetSize(), 1);
    EXPECT_EQ(files[0], CString((TempLogs() / "140801_100203_LOG_DTC_07_LF400_SN104711.csv").string()));

    const Rows rows = ReadLog(files[0]);
    // Fourteen rows: seven header rows, an empty row, the titles, the key row, two freeze records
    // and the two permanent DTCs.
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Model Name", "LF400", "", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Serial Number", "SN104711"}));
    // The type code fields come from the ECU ID's digit pairs 07 12 34 56 01, in the order the
    // expectation lists them.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Type Code", "56", "34", "07", "12 34 56 01"}));
    EXPECT_EQ(rows[3][0], "Customer Name");
    EXPECT_EQ(rows[6][0], "Dealer Code");
    EXPECT_TRUE(rows[7].empty());
    EXPECT_EQ(rows[8], (std::vector<std::string>{"TimeStamp", "DTCCode", "DTCName", "Lid", "Description",
                                                 "Engine Speed (rpm)", "Coolant (degC)"}));
    // Without a unit mapping, the key row has one empty field per title.
    EXPECT_EQ(rows[9], std::vector<std::string>(7, ""));
    EXPECT_EQ(rows[10], (std::vector<std::string>{"10:02:03", "P0117", "Coolant temperature sensor low", "", "", "820",
                                                  "-12.5"}));
    EXPECT_EQ(rows[11][1], "P0562");
    // A permanent DTC takes the file's time, its code without leading zeros and the name from its
    // "DTC:" line; its Description column marks it as permanent.
    EXPECT_EQ(rows[12], (std::vector<std::string>{"10:02:03", "117", "Coolant temperature sensor low", "",
                                                  "Permanent DTC"}));
    EXPECT_EQ(rows[13][1], "300") << "leading zeros dropped";
}

// The same content with CRLF line ends must give the same rows. The message of the second check
// names what the CRLF file must still get right: its "Freeze Data" line has to be recognised.
TEST_F(LGFImportTest, CRLFFileConvertsExactlyAsTheLFFile) {
    const CStringArray lf = Import(Write("lf.csv", kDTCFile));
    ASSERT_EQ(m_result, 1) << m_manager.GetError().ToUtf8();
    const CStringArray crlf = Import(Write("crlf.csv", WithCRLF(kDTCFile)));
    ASSERT_EQ(m_result, 1) << "the \"Freeze Data\" line is found: " << m_manager.GetError().ToUtf8();
    ASSERT_EQ(crlf.GetSize(), 1);
    EXPECT_EQ(ReadLog(crlf[0]), ReadLog(lf[0]));
    // GetPermanentDTCs holds the DTCs of the last import, here the two of the CRLF file.
    EXPECT_EQ(m_manager.GetPermanentDTCs().size(), 2u);
}

// The snapshot's day-first date 01/08/2014 gives the same 140801 as the DTC file, and the log kind
// goes into the name as DATA LIST.
TEST_F(LGFImportTest, SnapshotBecomesADataListLog) {
    const CStringArray files = Import(Write("snap.csv", WithCRLF(kSnapshotFile)));
    ASSERT_EQ(m_result, 1) << m_manager.GetError().ToUtf8();
    ASSERT_EQ(files.GetSize(), 1);
    EXPECT_EQ(files[0], CString((TempLogs() / "140801_093000_LOG_DATA LIST_07_LF400_SN104711.csv").string()));
    const Rows rows = ReadLog(files[0]);
    // Twelve rows: seven header rows, the empty row, the titles, the key row and the two records.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[8], (std::vector<std::string>{"TimeStamp", "Engine Speed (rpm)", "Coolant (degC)"}));
    EXPECT_EQ(rows[9], std::vector<std::string>(3, ""));
    EXPECT_EQ(rows[10], (std::vector<std::string>{"0.0", "815", "82.5"}));
    EXPECT_EQ(rows[11], (std::vector<std::string>{"0.5", "1240", "82.6"}));
}

// Two imports of one file would want the same name. The second gets " (2)" before the extension,
// and the first log keeps its bytes.
TEST_F(LGFImportTest, ImportsInTheSameSecondNeverReplaceALog) {
    const CString path = Write("dtc.csv", kDTCFile);
    const CStringArray first = Import(path);
    ASSERT_EQ(first.GetSize(), 1);
    const std::string firstBytes = TempFolder::Read(first[0].ToUtf8());
    const CStringArray second = Import(path);
    ASSERT_EQ(second.GetSize(), 1);
    EXPECT_EQ(second[0], CString((TempLogs() / "140801_100203_LOG_DTC_07_LF400_SN104711 (2).csv").string()));
    EXPECT_EQ(TempFolder::Read(first[0].ToUtf8()), firstBytes);
}

// The callback form of the import: SelectDevice reports the file's devices, and OpenLGF reports
// the logs it wrote. Each call passes a code, a CStringArray through data, and the context it was
// given.
TEST_F(LGFImportTest, DeviceListAndCallbacks) {
    const CString path = Write("dtc.csv", kDTCFile);
    struct Seen {
        int calls = 0;
        int code = 0;
        std::vector<std::string> names;
    } seen;
    // Only the latest call is kept: names is emptied each time, so it shows that call's list
    // alone.
    const auto record = [](int code, void* data, void* context) {
        Seen& s = *static_cast<Seen*>(context);
        ++s.calls;
        s.code = code;
        s.names.clear();
        for (const CString& name : *static_cast<CStringArray*>(data)) s.names.push_back(name.ToUtf8());
    };
    m_manager.SelectDevice(record, &seen, path);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.code, CLGFManager::CODE_DEVICE_LIST);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"LF400", "LF400-E"}));

    // No device has been set on this manager yet, so OpenLGF converts nothing and makes no folder.
    m_manager.OpenLGF(record, &seen, path);
    EXPECT_EQ(seen.calls, 1) << "no device selected: no callback";
    EXPECT_FALSE(std::filesystem::exists(TempLogs()));

    // LF400-E is in this fixture's product list, so its log goes under its own product folder.
    m_manager.SetSelectedDevice(u"LF400-E");
    m_manager.OpenLGF(record, &seen, path);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.code, CLGFManager::CODE_FILES_WRITTEN);
    ASSERT_EQ(seen.names.size(), 1u);

    // Without a callback the work is done all the same.
    m_manager.SelectDevice(nullptr, nullptr, path);
    // A second import with null callbacks still writes, so LF400-E's Temp folder ends up with two
    // logs.
    m_manager.OpenLGF(nullptr, nullptr, path);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(TempLogs("LF400-E")), {}), 2);

    // A file that is not a legacy result still gets the device-list callback, with an empty list.
    m_manager.SelectDevice(record, &seen, Write("other.txt", "no legacy file\n"));
    EXPECT_EQ(seen.calls, 3);
    EXPECT_TRUE(seen.names.empty());
}

// Device names and the serial come from the file and become path components. The expectations show
// each '/' becoming '_' and a bare ".." becoming "__", while dots inside a longer name stay as
// text.
TEST_F(LGFImportTest, NamesFromTheFileStaySingleSafeComponents) {
    std::string file = kDTCFile;
    // 21 and 8 below are the lengths of the texts being replaced.
    file.replace(file.find("Device:,LF400,LF400-E"), 21, "Device:,../../evil,a/b,..");
    file.replace(file.find("SN104711"), 8, "../../x");
    const CString path = Write("dtc.csv", file);
    CStringArray devices;
    m_manager.GetDeviceList(path, devices);
    // Three names, each turned into a single component.
    ASSERT_EQ(devices.GetSize(), 3);
    EXPECT_EQ(devices[0], CString(u".._.._evil"));
    EXPECT_EQ(devices[1], CString(u"a_b"));
    EXPECT_EQ(devices[2], CString(u"__"));

    const CStringArray files = Import(path);
    ASSERT_EQ(files.GetSize(), 1) << m_manager.GetError().ToUtf8();
    const std::filesystem::path written(files[0].ToUtf8());
    // The log lands in LF400's Temp folder whatever the serial holds.
    EXPECT_EQ(written.parent_path(), TempLogs());
    EXPECT_EQ(written.filename(), "140801_100203_LOG_DTC_07_LF400_.._.._x.csv");

    // A device spelled as the file has it is refused too, since it is not in the product list, and
    // no folder is made for its escaped form.
    EXPECT_TRUE(Import(path, u"../../evil").IsEmpty()) << "not a product of the installation";
    EXPECT_FALSE(std::filesystem::exists(TempLogs(".._.._evil")));
}

// Logs are written only for a product of the installation: another name (the same in
// another case too) is refused before any folder or file is made, so that no product
// folder appears for it; without a product list no device is known.
TEST_F(LGFImportTest, DeviceNotInTheProductListIsRefusedBeforeAnythingIsMade) {
    // Names are compared with their case, so lf400 is refused just like LF999. Each refusal gives
    // 0 and names the product list.
    const CString path = Write("dtc.csv", kDTCFile);
    for (const char16_t* device : {u"LF999", u"lf400"}) {
        EXPECT_TRUE(Import(path, device).IsEmpty());
        EXPECT_EQ(m_result, 0);
        EXPECT_NE(m_manager.GetError().ToUtf8().find("is not in the product list"), std::string::npos)
            << m_manager.GetError().ToUtf8();
    }
    // With the product list gone no device is known at all, and still no CONF folder appears.
    std::filesystem::remove(m_install.Base() / "ProductList.xml");
    EXPECT_TRUE(Import(path).IsEmpty());
    EXPECT_EQ(m_result, 0);
    EXPECT_FALSE(std::filesystem::exists(m_install.Base() / "CONF"));
}

// Fields are read as a CSV reader reads them: a quoted field keeps its commas (and its
// doubled quotes become one), so the fields after it stay in their columns.
TEST_F(LGFImportTest, QuotedFieldsKeepTheirCommas) {
    // The new section has a quoted title with a comma, a quoted name with a comma, and a quoted
    // code followed by a name with doubled quotes and spaces outside its quotes.
    const CStringArray files = Import(Write("dtc.csv", WithSection(kDTCFile, "Freeze Data\n"
                                                                 "DTC,Name,\"Engine Speed, mean (rpm)\",Coolant (degC)\n"
                                                                 "P0118,\"Coolant temperature sensor, circuit high\",820,-12.5\n"
                                                                 "\"P0562\", \"Voltage \"\"low\"\"\" ,1510,84.0\n")));
    ASSERT_EQ(m_result, 1) << m_manager.GetError().ToUtf8();
    ASSERT_EQ(files.GetSize(), 1);
    const Rows rows = ReadLog(files[0]);
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[8], (std::vector<std::string>{"TimeStamp", "DTCCode", "DTCName", "Lid", "Description",
                                                 "Engine Speed, mean (rpm)", "Coolant (degC)"}));
    EXPECT_EQ(rows[10], (std::vector<std::string>{"10:02:03", "P0118", "Coolant temperature sensor, circuit high", "",
                                                  "", "820", "-12.5"}));
    // Spaces outside the quotes are dropped, and each doubled quote becomes one.
    EXPECT_EQ(rows[11], (std::vector<std::string>{"10:02:03", "P0562", "Voltage \"low\"", "", "", "1510", "84.0"}));
}

// Each file is one fault away from the DTC sample; none may crash, convert or leave a log.
TEST_F(LGFImportTest, MalformedFilesAreRefusedWithAReason) {
    // Each case differs from the DTC sample by one replaced text, so the fault it names is the
    // only one in its file.
    const auto replaced = [](const std::string& from, const std::string& to) {
        std::string file = kDTCFile;
        file.replace(file.find(from), from.size(), to);
        return file;
    };
    const struct {
        const char* what;
        std::string content;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a legacy result file"},
        {"no section", "KVT\nDevice:,LF400\n", "not a legacy result file"},
        {"no ECU ID", replaced("ECU ID:,0712345601\n", ""), "no \"ECU ID:\" line"},
        {"short ECU ID", replaced("0712345601", "07123"), "ECU ID"},
        {"ECU ID not hex", replaced("0712345601", "07123456zz"), "ECU ID"},
        {"long ECU ID", replaced("0712345601", "0712345601FF"), "ECU ID"},
        {"no serial piece", replaced("KVT_DTC_140801_100203_SN104711", "KVT_DTC_140801"), "serial number"},
        {"empty serial", replaced("KVT_DTC_140801_100203_SN104711", "KVT_DTC_140801_100203_"), "serial number"},
        {"no date", replaced("Date:,2014/08/01,yyyy/mm/dd\n", ""), "no \"Date:\" line"},
        {"short date", replaced("2014/08/01", "2014/08"), "date"},
        {"double separator", replaced("2014/08/01", "2014//08/01"), "date"},
        {"month 13", replaced("2014/08/01", "2014/13/01"), "date"},
        {"day 0", replaced("2014/08/01", "2014/08/00"), "date"},
        {"trailing text", replaced("2014/08/01", "2014/08/01x"), "date"},
        {"five-digit year", replaced("2014/08/01", "12014/08/01"), "date"},
        {"no time", replaced("Time:,10:02:03\n", ""), "no \"Time:\" line"},
        {"short time", replaced("10:02:03", "10:02"), "time"},
        {"hour 25", replaced("10:02:03", "25:02:03"), "time"},
        {"one-digit hour", replaced("10:02:03", "1:02:033"), "time"},
        {"no titles", kDTCFile.substr(0, kDTCFile.find("DTC,Name")), "no column titles"},
    };
    // Each bad file must give 0, no logs and an error containing its reason. The reasons are
    // pieces of the message, so a longer message still matches.
    for (const auto& c : cases) {
        const CStringArray files = Import(Write("bad.csv", c.content));
        EXPECT_EQ(m_result, 0) << c.what;
        EXPECT_TRUE(files.IsEmpty()) << c.what;
        EXPECT_NE(m_manager.GetError().ToUtf8().find(c.reason), std::string::npos)
            << c.what << ": " << m_manager.GetError().ToUtf8();
    }
    // No case may leave a log: after all twenty, the Temp folder is either absent or empty.
    EXPECT_FALSE(std::filesystem::exists(TempLogs()) && !std::filesystem::is_empty(TempLogs()));
}

TEST_F(LGFImportTest, PermanentDTCCountStopsAtTheEndOfTheFile) {
    // The count promises a million "DTC:" lines, but the file ends after one. Reading stops there
    // and keeps the one DTC, and the file is still refused.
    const CStringArray files = Import(Write("cut.csv", "KVT\nPermanent DTCs:,1000000,\nDTC: 0042 - Only one\n"));
    EXPECT_EQ(m_result, 0);
    EXPECT_TRUE(files.IsEmpty());
    ASSERT_EQ(m_manager.GetPermanentDTCs().size(), 1u);
    // The code loses its leading zeros, so 0042 becomes 42, and the text after " - " becomes the
    // name.
    EXPECT_EQ(m_manager.GetPermanentDTCs()[0].strCode, CString(u"42"));
    EXPECT_EQ(m_manager.GetPermanentDTCs()[0].strName, CString(u"Only one"));
}

// The count 3 covers the note line too. That line takes one of the three places but gives no DTC,
// so both real DTCs are still read. 19 is the length of the replaced text.
TEST_F(LGFImportTest, PermanentLinesWithoutDTCCountButGiveNothing) {
    std::string file = kDTCFile;
    file.replace(file.find("Permanent DTCs:,2,\n"), 19, "Permanent DTCs:,3,\nnote\n");
    Import(Write("dtc.csv", file));
    ASSERT_EQ(m_result, 1) << m_manager.GetError().ToUtf8();
    ASSERT_EQ(m_manager.GetPermanentDTCs().size(), 2u);
    EXPECT_EQ(m_manager.GetPermanentDTCs()[1].strCode, CString(u"300"));
}

// A log that cannot be written whole (the disk fills up before, in or after the header)
// is removed with the folders made for it, and the import fails with the reason.
TEST_F(LGFImportTest, LogThatCannotBeWrittenIsRemovedAndTheImportFails) {
    // The whole log's size is measured first so that a limit just below it can be set. CONF is
    // then removed so that each round starts from nothing.
    const CString path = Write("dtc.csv", kDTCFile);
    const CStringArray whole = Import(path);
    ASSERT_EQ(whole.GetSize(), 1) << m_manager.GetError().ToUtf8();
    const uintmax_t size = std::filesystem::file_size(whole[0].ToUtf8());
    std::filesystem::remove_all(m_install.Base() / "CONF");

    // A limit of 0 stops the first write, 100 falls inside the header, and size - 2 stops the last
    // bytes. Each must end with an error, no log and no CONF folder.
    for (const uintmax_t limit : {uintmax_t{0}, uintmax_t{100}, size - 2}) {
        CStringArray files;
        {
            // The limit object is made and destroyed inside this block, around the import alone.
            const FileSizeLimit full(limit);
            files = Import(path);
        }
        EXPECT_EQ(m_result, 0) << limit;
        EXPECT_TRUE(files.IsEmpty()) << limit;
        EXPECT_NE(m_manager.GetError().ToUtf8().find("cannot be written (File too large); it was removed"),
                  std::string::npos)
            << m_manager.GetError().ToUtf8();
        EXPECT_FALSE(std::filesystem::exists(m_install.Base() / "CONF")) << limit;
    }
    // A product folder that was there stays.
    m_install.MakeFolder("CONF/LF400/Operation");
    {
        const FileSizeLimit full(100);
        Import(path);
    }
    EXPECT_EQ(m_result, 0);
    // Only folders the import made are removed: the existing Operation folder stays, and the Log
    // folder next to it is gone.
    EXPECT_TRUE(std::filesystem::exists(m_install.Base() / "CONF/LF400/Operation"));
    EXPECT_FALSE(std::filesystem::exists(m_install.Base() / "CONF/LF400/Log"));
}

// Records go on after empty lines; a record cut off or with a field too many is left out,
// and each one left out is reported.
TEST_F(LGFImportTest, RecordsAfterEmptyLinesAreReadAndBadOnesReported) {
    // Counting the imported file's lines from one, the empty line, the line of blank fields and
    // the "\r" line are passed over. The thirteenth line has four fields, and the sixteenth, cut
    // off with no line end, has two.
    const CStringArray files = Import(Write("snap.csv", WithSection(kSnapshotFile, "Data List\n"
                                                                   "Time,Engine Speed (rpm),Coolant (degC)\n"
                                                                   "0.0,815,82.5\n"
                                                                   "\n"
                                                                   " , ,\n"
                                                                   "0.5,1240,82.6\n"
                                                                   "1.0,1250,82,7\n"
                                                                   "\r\n"
                                                                   "1.5,2010,82.8\n"
                                                                   "2.0,20")));
    // Bad records do not fail the import; the file converts with the rest.
    ASSERT_EQ(m_result, 1) << m_manager.GetError().ToUtf8();
    ASSERT_EQ(files.GetSize(), 1);
    const Rows rows = ReadLog(files[0]);
    // The first ten rows are the header, the empty row, the titles and the key row; the records
    // follow.
    EXPECT_EQ(Rows(rows.begin() + 10, rows.end()),
              (Rows{{"0.0", "815", "82.5"}, {"0.5", "1240", "82.6"}, {"1.5", "2010", "82.8"}}));
    std::vector<std::string> warnings;
    for (const CString& warning : m_manager.GetWarnings()) warnings.push_back(warning.ToUtf8());
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "line 13 has 4 fields where the titles have 3; it was not imported",
                            "line 16 has 2 fields where the titles have 3; it was not imported"}));

    Import(Write("dtc.csv", kDTCFile));
    // The DTC sample has no bad record, so no warning from the snapshot import may remain.
    EXPECT_TRUE(m_manager.GetWarnings().IsEmpty()) << "warnings are those of the last import";
}

// Text that is not UTF-8 is the older tool's 8-bit text: read in Windows-1252 and said so.
// Whatever the reading replaces or leaves out is reported; a sound file gives no warning.
TEST_F(LGFImportTest, TextEncodingsAndWhatTheirReadingChanged) {
    // Replaces "System voltage low" (18 characters), the second freeze DTC's name, which ReadLog
    // shows at row 11, field 2.
    const auto file = [](const std::string& name) {
        std::string content = kDTCFile;
        content.replace(content.find("System voltage low"), 18, name);
        return content;
    };
    // Builds UTF-16 little-endian bytes: the FF FE mark, then each code unit with its low byte
    // first. Appending one more byte leaves half a code unit at the end.
    const auto utf16 = [](const std::string& utf8) {
        std::string bytes("\xFF\xFE", 2);
        const CString text = CString::FromUtf8(utf8);   // a temporary would die before the loop runs
        for (const char16_t ch : text.view()) {
            bytes += static_cast<char>(ch & 0xFF);
            bytes += static_cast<char>(ch >> 8);
        }
        return bytes;
    };
    const struct {
        const char* what;
        std::string content;
        const char* name;   // UTF-8
        std::vector<std::string> warnings;
    } cases[] = {
        {"UTF-8", file("Temp\xC3\xA9rature \xE2\x82\xAC \xEF\xBF\xBD"), "Temp\u00e9rature \u20ac \ufffd", {}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + file("Temp\xC3\xA9rature"), "Temp\u00e9rature", {}},
        {"Latin-1", file("Temp\xE9rature \x80 \x93ok\x94"), "Temp\u00e9rature \u20ac \u201cok\u201d",
         {"the file is not UTF-8 text: it was read in Windows-1252"}},
        {"bytes Windows-1252 lacks", file("Temp\xE9rature \x81\x9D"), "Temp\u00e9rature \ufffd\ufffd",
         {"the file is not UTF-8 text: it was read in Windows-1252",
          "bytes that Windows-1252 does not define were replaced by U+FFFD: 2"}},
        {"UTF-8 mark, bytes that are not", "\xEF\xBB\xBF" + file("Temp\xE9rature \xEF\xBF\xBD"),
         "Temp\ufffdrature \ufffd", {"bytes that are not UTF-8 were replaced by U+FFFD: 1"}},
        {"UTF-16", utf16(file("Temp\xC3\xA9rature")), "Temp\u00e9rature", {}},
        {"UTF-16, half a character", utf16(file("Temp\xC3\xA9rature")) + "\n", "Temp\u00e9rature",
         {"the file ends in half a character, which was left out"}},
    };
    // Every encoding must still give one log, the name read as the expected UTF-8 text, and
    // exactly the listed warnings.
    for (const auto& c : cases) {
        const CStringArray files = Import(Write("dtc.csv", c.content));
        ASSERT_EQ(files.GetSize(), 1) << c.what << ": " << m_manager.GetError().ToUtf8();
        EXPECT_EQ(ReadLog(files[0])[11][2], c.name) << c.what;
        std::vector<std::string> warnings;
        for (const CString& warning : m_manager.GetWarnings()) warnings.push_back(warning.ToUtf8());
        // A warning counts replaced input, not U+FFFD characters in the result. The case with the
        // UTF-8 mark and bad bytes shows two U+FFFD but reports 1, because the second was valid
        // UTF-8 in the file.
        EXPECT_EQ(warnings, c.warnings) << c.what;
    }
}

// The date field: two-digit year, zero-filled, in the order the format (or the locale) gives.
TEST(LGFDate, YymmddByFormatAndLocale) {
    // Each case sets the language, reads a date with a format and checks the yymmdd field. A null
    // expected means GetDate must return false.
    const struct {
        const char16_t* date;
        const char16_t* format;
        WORD language;
        const char16_t* expected;   // null: refused
    } cases[] = {
        {u"2014/08/01", u"yyyy/mm/dd", 0x0409, u"140801"},
        {u"01/08/2014", u"dd/mm/yyyy", 0x0409, u"140801"},
        {u"08/01/2014", u"mm/dd/yyyy", 0x0409, u"140801"},
        {u"2005/08/01", u"yyyy/mm/dd", 0x0409, u"050801"},
        {u"01/08/2005", u"dd/mm/yyyy", 0x0409, u"050801"},
        {u"2105/08/01", u"yyyy/mm/dd", 0x0409, u"050801"},
        {u"14-08-01", u"yy-mm-dd", 0x0c0c, u"140801"},
        {u"01.08.2014", u"", 0x1009, u"140801"},
        {u"08.01.2014", u"", 0x0409, u"140801"},
        {u"08.01.2014", u"d.m.y", 0x0407, u"140801"},
        {u" 2014/8/1 ", u"yyyy/mm/dd", 0x0409, u"140801"},
        {u"2014/08/01", u"dd/mm/yyyy", 0x0409, nullptr},
        {u"2014/08", u"yyyy/mm/dd", 0x0409, nullptr},
        {u"", u"yyyy/mm/dd", 0x0409, nullptr},
        {u"2014/-8/01", u"yyyy/mm/dd", 0x0409, nullptr},
    };
    // With an empty format the language decides the order: "01.08.2014" and "08.01.2014" both give
    // 140801 under their two languages. The year keeps its last two digits, so 2105 gives 05, and
    // a one-digit month or day is zero-filled.
    for (const auto& c : cases) {
        SetUserLangID(c.language);
        CLGFDTC file(u"LF400");
        file.SetDateFormat(c.format);
        const bool ok = file.GetDate(c.date);
        EXPECT_EQ(ok, c.expected != nullptr) << CString(c.date).ToUtf8();
        // The field is checked only where the date was taken and a value was expected.
        if (ok && c.expected) {
            EXPECT_EQ(file.GetDateField(), CString(c.expected)) << CString(c.date).ToUtf8();
        }
    }
    // Resets the language so that later tests do not run under the last case's language.
    SetUserLangID(0);
}

// Through the device's unit mapping the columns take the names, units and keys of the
// sample LF400 model, so that the pages read the values.
class LGFUnitMappingTest : public LGFImportTest {
protected:
    // Puts the sample LF400 model into the product's Operation folder, where the import reads it
    // for the mapping.
    LGFUnitMappingTest() {
        const std::filesystem::path sample(KVTLL_SAMPLE_DIR);
        m_install.MakeFolder("CONF/LF400/Operation");
        std::filesystem::copy_file(sample / "CONF/LF400/Operation/LF400.xml", Operation() / "LF400.xml");
    }
    std::filesystem::path Operation(const std::string& device = "LF400") const {
        return m_install.Base() / "CONF" / device / "Operation";
    }
    // The LF400 model as the pages read logs with it.
    CClassRef<CModelParameter> OfflineModel() const {
        // Reads the model offline with protocol 2, the protocol the product list gives. A read
        // that does not return 1 fails the test, but the model is still returned.
        CClassRef<CModelParameter> model(new CModelParameter);
        model->SetTargetProtocol(2);
        model->SetIsOffline(1);
        EXPECT_EQ(model->ReadParameter(CString((Operation() / "LF400.xml").string())), 1);
        return model;
    }
    // Writes LGFUnitMapping.xml into the device's Operation folder, with the XML declaration
    // before the given entries.
    void WriteMapping(const std::string& entries, const std::string& device = "LF400") const {
        m_install.WriteFile("CONF/" + device + "/Operation/LGFUnitMapping.xml",
                            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + entries);
    }
};

// The general entries hold for both kinds; a kind's own entry replaces one of the same
// column; the DTC section names the history list's parameters.
const std::string kMapping = R"x(<LGFFile>
  <General>
    <ParameterList ParamName="Engine Speed (rpm)" Key="LF_RPM" LGFUnitMapping="rpm"/>
  </General>
  <DataList>
    <ParameterList ParamName="Coolant (degF)" Key="LF_ECT" LGFUnitMapping="degC" Formula="(DATA-32)/1.8"/>
  </DataList>
  <DTC>
    <ParameterList ParamName="Engine Speed (rpm)" Key="LF_H_RPM" LGFUnitMapping="rpm"/>
    <ParameterList ParamName="Coolant (degC)" Key="LF_H_ECT" LGFUnitMapping="°C"/>
  </DTC>
</LGFFile>
)x";

// Engine Speed maps through the General entry, Coolant in °F through the DataList entry with its
// formula, and Throttle has no entry, so its title stays and its key is empty.
TEST_F(LGFUnitMappingTest, SnapshotColumnsTakeTheModelsTitlesKeysAndUnits) {
    WriteMapping(kMapping);
    const CStringArray files = Import(Write("snap.csv", WithSection(kSnapshotFile, "Data List\n"
                                                                   "Time,Engine Speed (rpm),Coolant (degF),Throttle (%)\n"
                                                                   "0.0,815.4,212,1.5\n"
                                                                   "0.5,---,32,2\n")));
    ASSERT_EQ(m_result, 1) << m_manager.GetError().ToUtf8();
    ASSERT_EQ(files.GetSize(), 1);
    const Rows rows = ReadLog(files[0]);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[8], (std::vector<std::string>{"TimeStamp", "Engine speed (rpm)", "Coolant temperature (°C:<degC>)",
                                                 "Throttle (%)"}));
    // The key row now carries the model's keys, one per mapped column.
    EXPECT_EQ(rows[9], (std::vector<std::string>{"", "LF_RPM", "LF_ECT", ""}));
    // The precision of the file; a text that is no number and an unmapped column stay.
    EXPECT_EQ(rows[10], (std::vector<std::string>{"0.0", "815.4", "100.0", "1.5"}));
    // The formula (DATA-32)/1.8 turns 212 into 100.0 and 32 into 0.0; "---" is no number and is
    // written as it stands.
    EXPECT_EQ(rows[11], (std::vector<std::string>{"0.5", "---", "0.0", "2"}));

    // The data-list page reads one sample per record (the key row is none).
    const CClassRef<CModelParameter> model = OfflineModel();
    // The page hands back new tables and sample arrays, which the caller deletes, as the loops
    // below do.
    CDataListPageLogic page;
    page.SetModelParameter(model.Get());
    CPtrArray tables;
    CPtrArray samples;
    ASSERT_EQ(page.ReadDataListLog(tables, samples, files[0]), 1);
    std::vector<std::vector<double>> read;
    for (void* pSample : samples) {
        auto* numbers = static_cast<CArray<double, double>*>(pSample);
        read.emplace_back(numbers->GetData(), numbers->GetData() + numbers->GetSize());
        delete numbers;
    }
    for (void* pTable : tables) delete static_cast<CDataListPageLogic::STable*>(pTable);
    // The "---" text reads as 0, and the key row gives no sample.
    EXPECT_EQ(read, (std::vector<std::vector<double>>{{815.4, 100, 1.5}, {0, 0, 2}}));
}

// An import keeps the precision the file has: a value read as it is keeps the decimals of
// its text; one converted by a formula gets as many as keep the text's last digit.
TEST_F(LGFUnitMappingTest, ValuesKeepTheFilesPrecision) {
    WriteMapping(kMapping);
    const CStringArray files = Import(Write("snap.csv", WithSection(kSnapshotFile, "Data List\n"
                                                                   "Time,Engine Speed (rpm),Coolant (degF)\n"
                                                                   "0.0,82.5,212\n"
                                                                   "0.5,82.6,33\n"
                                                                   "1.0,82.8,100.4\n"
                                                                   "1.5,-12.5,-40\n"
                                                                   "2.0,815.40,32.00\n"
                                                                   "2.5,+815,1e1\n")));
    ASSERT_EQ(m_result, 1) << m_manager.GetError().ToUtf8();
    ASSERT_EQ(files.GetSize(), 1);
    const Rows rows = ReadLog(files[0]);
    const Rows records(rows.begin() + 10, rows.end());
    // Through (DATA-32)/1.8, a step of one in the text's last digit moves the result by that step
    // divided by 1.8, and the decimals keep that step. 212 moves by 0.56, so 100.0; 100.4 by
    // 0.056, so 38.00; 32.00 by 0.0056, so 0.000; 1e1 by 5.6, so -12 with no decimals. Values read
    // as they are keep their text, except that "+815" loses its sign.
    EXPECT_EQ(records, (Rows{{"0.0", "82.5", "100.0"},
                             {"0.5", "82.6", "0.6"},
                             {"1.0", "82.8", "38.00"},
                             {"1.5", "-12.5", "-40.0"},
                             {"2.0", "815.40", "0.000"},
                             {"2.5", "815", "-12"}}));
}

// Legacy numbers have a decimal point whatever the locale of the process that imports them.
TEST_F(LGFUnitMappingTest, MappedValuesReadTheDecimalPointWhateverTheLocale) {
    WriteMapping(kMapping);
    const CString file = Write("snap.csv", WithSection(kSnapshotFile, "Data List\n"
                                                                     "Time,Engine Speed (rpm)\n"
                                                                     "0.0,815.6\n"));
    // The locale name is copied before it changes, since the string setlocale returns can be
    // overwritten by the next call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Either spelling of a decimal-comma locale will do; without one the test is skipped.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    const CStringArray files = Import(file);
    // The locale is put back before the checks, so a failing check does not leave it changed for
    // later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(files.GetSize(), 1) << m_manager.GetError().ToUtf8();
    EXPECT_EQ(ReadLog(files[0]).back(), (std::vector<std::string>{"0.0", "815.6"}));
}

// In a DTC log the DTC section's history keys are used, and a code the model knows gets its Lid.
TEST_F(LGFUnitMappingTest, DTCReadOutIsReadByTheDTCPage) {
    WriteMapping(kMapping);
    const CStringArray files = Import(Write("dtc.csv", WithSection(kDTCFile, "Freeze Data\n"
                                                                 "DTC,Name,Engine Speed (rpm),Coolant (degC)\n"
                                                                 "12-3,Coolant temperature sensor,820,-12.4\n"
                                                                 "P0562,System voltage low,1510,84.0\n")));
    ASSERT_EQ(m_result, 1) << m_manager.GetError().ToUtf8();
    ASSERT_EQ(files.GetSize(), 1);
    const Rows rows = ReadLog(files[0]);
    ASSERT_EQ(rows.size(), 14u);   // two permanent DTCs the model does not list
    EXPECT_EQ(rows[8], (std::vector<std::string>{"TimeStamp", "DTCCode", "DTCName", "Lid", "Description",
                                                 "Engine speed (rpm)", "Coolant temperature (°C:<degC>)"}));
    // The history keys LF_H_RPM and LF_H_ECT come from the DTC section; the DataList section's
    // LF_ECT is not used here.
    EXPECT_EQ(rows[9], (std::vector<std::string>{"", "", "", "", "", "LF_H_RPM", "LF_H_ECT"}));
    EXPECT_EQ(rows[10], (std::vector<std::string>{"10:02:03", "12-3", "Coolant temperature sensor", "DTC_12_3", "",
                                                  "820", "-12.4"}));
    EXPECT_EQ(rows[11][3], "") << "a code the model does not know has no Lid";
    EXPECT_EQ(rows[12][3], "");

    // The DTC page reads the log back with the model: the known DTC and its freeze values.
    const CClassRef<CModelParameter> model = OfflineModel();
    // The page reports each DTC it reads with PROGRESS_DTC and a new SDTCItemUpdate; the callback
    // moves each into records, which owns and deletes them.
    CDTCPageLogic page;
    page.SetModelParameter(model.Get());
    std::vector<std::unique_ptr<CDTCPageLogic::SDTCItemUpdate>> records;
    page.ReadDTCLogItems(
        [](int nCode, void* pData, void* pContext) {
            if (nCode == CDTCPageLogic::PROGRESS_DTC)
                static_cast<decltype(records)*>(pContext)->emplace_back(
                    static_cast<CDTCPageLogic::SDTCItemUpdate*>(pData));
        },
        &records, files[0]);
    // Only the DTC the model knows is read back, together with its freeze values.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->GetDTCItem()->m_strLid, CString(u"DTC_12_3"));
    std::vector<std::string> texts;
    for (void* pValue : records[0]->m_arrValues) {
        CString text;
        static_cast<CParameterItemValue*>(pValue)->GetDisplayValue(text);
        texts.push_back(text.ToUtf8());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"820", "-12"})) << "shown in the model's whole degrees";
}

// One parameter case: a mapping document and a piece of the error it must give.
struct MappingFault {
    const char* name;
    std::string mapping;
    std::string reason;
};

// gtest prints a parameter through PrintTo, so a failing case shows its name.
void PrintTo(const MappingFault& fault, std::ostream* out) { *out << fault.name; }

// Wraps one ParameterList with the given attributes in a DataList section, the section a snapshot
// import follows.
std::string Entry(const std::string& attributes) {
    return "<LGFFile><DataList><ParameterList " + attributes + "/></DataList></LGFFile>";
}

// Each mapping breaks one rule. The faults are XML that is not well formed or has another root, an
// entry without its Key, and a key the model lacks. Further cases use a history key in a data
// list, give a unit the parameter lacks, or use formulas that read another variable or do not
// parse.
const MappingFault kMappingFaults[] = {
    {"NotWellFormed", "<LGFFile><General>", "is not an \"LGFFile\" document ("},
    {"OtherRoot", "<Mapping/>", "is not an \"LGFFile\" document"},
    {"EntryWithoutKey", Entry(R"x(ParamName="Coolant (degC)")x"), "has an entry without ParamName or Key"},
    {"UnknownKey", Entry(R"x(ParamName="Coolant (degC)" Key="LF_NONE")x"),
     "maps \"Coolant (degC)\" to \"LF_NONE\", which the model does not list for this kind of log"},
    {"KeyOfTheHistoryList", Entry(R"x(ParamName="Coolant (degC)" Key="LF_H_ECT" LGFUnitMapping="degC")x"),
     "which the model does not list"},
    {"UnitTheParameterLacks", Entry(R"x(ParamName="Coolant (degC)" Key="LF_ECT" LGFUnitMapping="K")x"),
     "gives \"Coolant (degC)\" the unit \"K\", which \"LF_ECT\" does not have"},
    {"FormulaReadsAnotherVariable",
     Entry(R"x(ParamName="Coolant (degC)" Key="LF_ECT" LGFUnitMapping="degF" Formula="DATA*SCALE")x"),
     "reads \"SCALE\"; it may read DATA only"},
    {"FormulaCannotBeEvaluated",
     Entry(R"x(ParamName="Coolant (degC)" Key="LF_ECT" LGFUnitMapping="degF" Formula="DATA X 2")x"),
     "the formula \"DATA X 2\" of \"Coolant (degC)\" cannot be evaluated"},
};

// Keeps the unit-mapping fixture, with the model in place, and takes the fault as its parameter.
class LGFUnitMappingFaultTest : public LGFUnitMappingTest, public ::testing::WithParamInterface<MappingFault> {};

// A mapping that cannot be followed stops the import with the reason and writes no log.
TEST_P(LGFUnitMappingFaultTest, RefusedWithTheReason) {
    // The snapshot has a Coolant (degC) column, so the Coolant entry of each fault is reached.
    WriteMapping(GetParam().mapping);
    const CStringArray files = Import(Write("snap.csv", WithCRLF(kSnapshotFile)));
    EXPECT_EQ(m_result, 0);
    EXPECT_EQ(files.GetSize(), 0);
    EXPECT_NE(m_manager.GetError().ToUtf8().find(GetParam().reason), std::string::npos) << m_manager.GetError().ToUtf8();
    // A refused mapping leaves not even the Temp folder.
    EXPECT_FALSE(std::filesystem::exists(TempLogs()));
}

// Each case runs under its own name, taken from the name field.
INSTANTIATE_TEST_SUITE_P(Mappings, LGFUnitMappingFaultTest, ::testing::ValuesIn(kMappingFaults),
                         [](const ::testing::TestParamInfo<MappingFault>& test) { return std::string(test.param.name); });

// The mapping is followed only with the product's model: a device the product list does
// not name, or a model that cannot be read, is an error, not an unreadable log.
TEST_F(LGFUnitMappingTest, MappingWithoutItsModelIsRefused) {
    // LF400-X is not in the product list, so its mapping is refused and not followed.
    WriteMapping(kMapping, "LF400-X");
    Import(Write("snap.csv", kSnapshotFile), u"LF400-X");
    EXPECT_EQ(m_result, 0);
    EXPECT_NE(m_manager.GetError().ToUtf8().find("the device \"LF400-X\" is not in the product list"), std::string::npos)
        << m_manager.GetError().ToUtf8();

    WriteMapping(kMapping);
    // With LF400's model removed, its mapping cannot be followed, and the error names the model
    // file.
    std::filesystem::remove(Operation() / "LF400.xml");
    Import(Write("snap.csv", kSnapshotFile));
    EXPECT_EQ(m_result, 0);
    EXPECT_NE(m_manager.GetError().ToUtf8().find("LF400.xml\" of the unit mapping cannot be read"), std::string::npos)
        << m_manager.GetError().ToUtf8();
}

}  // namespace
