// The header block of every log and the log file name.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/LogicalManager.h"
#include "support/TempInstallation.h"
#include "files/CSVReader.h"
#include "files/CSVWriter.h"
#include "files/LogDataNode.h"
#include "files/LogFileName.h"
#include "support/Utf16LeBytes.h"
#include "model/ModelParameter.h"
#include "platform/HostProfile.h"
#include "platform/Time.h"
#include "utillib/CSVData.h"

namespace {

// Reads the whole file as raw bytes, so the UTF-16 mark and the line ends are compared exactly.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LogHeaderTest : public ::testing::Test {
protected:
    void SetUp() override { SetHostProfile(&m_profile); }
    // Clears both the profile and any local-time override that LogFileNameTest set, so no later
    // test reads either.
    void TearDown() override {
        SetHostProfile(nullptr);
        SetLocalTimeOverride(nullptr);
    }

    // The singleton holds the device info, host texts and model parameter that the header reads
    // when it is written.
    static CLogicalManager& Manager() { return *CLogicalManager::GetInstance(); }
    std::filesystem::path LogPath() const { return m_install.Base() / "log.csv"; }

    // The connected ECU: category 0x0A, model codes 01/2B, type codes C3/04, version "07".
    static void ConnectEcu(const CString& name) {
        CDeviceInfo info;
        info.SetCategoryCode(0x0A);
        info.SetModelCodeUpper(0x01);
        info.SetModelCodeLower(0x2B);
        info.SetTypeCodeUpper(0xC3);
        info.SetTypeCodeLower(0x04);
        info.SetDataVersionText(u"07");
        info.SetName(name);
        // The header and the file name read this device info when they are built, so it must be
        // set before them.
        Manager().SetDeviceInfo(info);
    }

    std::string WriteHeader() {
        CCSVWriter writer;
        // CreateCSV gives nonzero on success.
        EXPECT_NE(writer.CreateCSV(CString(LogPath().string())), 0);
        CLogDataNode().WriteLogHeader(&writer);
        writer.CloseCSV();
        return ReadBytes(LogPath());
    }

    TempInstallation m_install;
    CMemoryHostProfile m_profile;
};

TEST_F(LogHeaderTest, WritesTheEightRowsFromProfileSettingsAndEcu) {
    ConnectEcu(u"KX100");
    m_profile.WriteProfileString(u"InputInfo", u"Frame Number1", u"FR-1");
    m_profile.WriteProfileString(u"InputInfo", u"Frame Number2", u"0042");
    m_profile.WriteProfileString(u"InputInfo", u"Customer Code", u"M\u00fcller GmbH");
    // Typed on several lines: the field keeps the text on one line.
    m_profile.WriteProfileString(u"InputInfo", u"Customer Address", u"Hauptstr. 1\r\n12345 Stadt\nLand");
    // The dealer name and number are read from the machine part of the registry under the product
    // key.
    TempInstallation::SetRegText(HKEY_LOCAL_MACHINE, CLogicalManager::PRODUCT_REG_KEY, u"dealer name", u"Main Street Motors");
    TempInstallation::SetRegText(HKEY_LOCAL_MACHINE, CLogicalManager::PRODUCT_REG_KEY, u"Dealer No", u"D-42");
    // The host texts fill the Model Name row's last field: text 2, then 3, then the model version,
    // then text 1.
    Manager().SetHostText(1, u"first");
    Manager().SetHostText(2, u"second");
    Manager().SetHostText(3, u"third");

    // The expected bytes are the mark followed by the rows. Each field is quoted and followed by a
    // comma, and the block ends with an empty eighth row. FR-1 and 0042 become FR-10042, and the
    // codes are joined in lower-case hex as 01 2b c3 04 07.
    EXPECT_EQ(WriteHeader(),
              "\xFF\xFE" + Le(u"\"Model Name\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
                              u"\"::\"second\",\"third\",\"0.1\",\"first\"\",\n"
                              u"\"Serial Number\",\"FR-10042\",\n"
                              u"\"Type Code\",\"4\",\"c3\",\"0a\",\"01 2b c3 04 07\",\n"
                              u"\"Customer Name\",\"M\u00fcller GmbH\",\n"
                              u"\"Customer Address\",\"Hauptstr. 112345 StadtLand\",\n"
                              u"\"Dealer Name\",\"Main Street Motors\",\n"
                              u"\"Dealer Code\",\"D-42\",\n"
                              u"\n"));
}

TEST_F(LogHeaderTest, MissingEntriesGiveTheirDefaults) {
    // Dealer entries in the user part do not count: the header reads the machine part.
    TempInstallation::SetRegText(HKEY_CURRENT_USER, CLogicalManager::PRODUCT_REG_KEY, u"Dealer Name", u"mine");
    CLogDataNode node;
    // Nothing is set in the profile or in the machine part of the registry, so every getter below
    // shows its default.
    node.ReadInfo();
    EXPECT_EQ(node.GetModelName(), CString());
    // These two NULL defaults are what give NULLNULL in a log file name when no frame number is
    // set.
    EXPECT_EQ(node.GetFrameNumber1(), CString(u"NULL"));
    EXPECT_EQ(node.GetFrameNumber2(), CString(u"NULL"));
    // The customer defaults carry a space on each side, unlike the frame number defaults.
    EXPECT_EQ(node.GetCustomerCode(), CString(u" NULL "));
    EXPECT_EQ(node.GetCustomerAddress(), CString(u" NULL "));
    EXPECT_EQ(node.GetDealerName(), CString());
    EXPECT_EQ(node.GetDealerNumber(), CString());
    EXPECT_EQ(node.GetTypeCodeUpper(), CString(u"0"));
    EXPECT_EQ(node.GetCategoryCode(), CString(u"00"));
    // Four zero codes, each followed by a space, with no version part.
    EXPECT_EQ(node.GetIdentification(), CString(u"00 00 00 00 "));

    node.WriteLogHeader(nullptr);   // nothing to write to: no effect
}

TEST_F(LogHeaderTest, FirstRowCarriesTheModelVersion) {
    CModelParameter* model = Manager().GetModelParameter();
    ASSERT_NE(model, nullptr);
    model->SetTargetProtocol(3);
    // ReadParameter gives 1 when the parameter file was read.
    ASSERT_EQ(model->ReadParameter(CString(KVTLL_SAMPLE_DIR "/CONF/CN600/Operation/CN600.xml")), 1);
    WriteHeader();

    CCSVReader reader;
    ASSERT_TRUE(reader.Open(CString(LogPath().string())));
    CString row;
    reader.ReadLine(row, 1024);
    // The reader skipped the first field's opening quote; put it back to take fields.
    const std::vector<CString> fields = CLogDataNode::SplitFirstRow(u"\"" + row);
    // The label plus twelve values, the same twelve that the show command lists under Model Name.
    ASSERT_EQ(fields.size(), 13u);
    EXPECT_EQ(fields[0], CString(u"Model Name"));
    // With a model loaded, its version, 3.2 here, replaces 0.1 in the third quoted part. With no
    // host texts set, the other parts stay empty.
    EXPECT_EQ(fields[12], CString(u"::\"\",\"\",\"3.2\",\"\""));
}

// A page's log without data rows: the header, the title row and the key row.
TEST_F(LogHeaderTest, EmptyPageLogReadsBackNothingAfterTheKeyRow) {
    ConnectEcu(u"KX100");
    m_profile.WriteProfileString(u"InputInfo", u"Customer Address", u"Line 1\nLine 2");
    CCSVWriter writer;
    ASSERT_NE(writer.CreateCSV(CString(LogPath().string())), 0);
    CLogDataNode().WriteLogHeader(&writer);
    for (const char16_t* title : {u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description"}) writer.AddColumn(CString(title));
    writer.NextRow();
    // Four key fields are written under five titles.
    for (int i = 0; i < 4; ++i) writer.AddColumn(CString());
    writer.NextRow();
    writer.CloseCSV();

    CCSVReader reader;
    ASSERT_TRUE(reader.Open(CString(LogPath().string())));
    std::vector<CString> header(8);
    for (CString& row : header) reader.ReadLine(row, 1024);
    CString field;
    // Field 1 of the fifth header row is the customer address, with its line break dropped.
    EXPECT_TRUE(CCSVData::GetCSVField(header[4], field, 1));
    EXPECT_EQ(field, CString(u"Line 1Line 2"));
    // The eighth header row is blank and ends the block.
    EXPECT_TRUE(header[7].IsEmpty());

    CString titles;
    CString keys;
    // ReadLine gives the number of characters read, and 0 at end of file.
    EXPECT_GT(reader.ReadLine(titles, 1024), 0);
    EXPECT_TRUE(CCSVData::GetCSVField(titles, field, 3));
    EXPECT_EQ(field, CString(u"Lid"));
    EXPECT_EQ(reader.ReadLine(keys, 4096), 12);   // four empty fields, "", each
    CString rest(u"stale");
    // At end of file, ReadLine gives 0 and empties the string it was passed, so the stale text
    // does not survive.
    EXPECT_EQ(reader.ReadLine(rest, 4096), 0);
    EXPECT_TRUE(rest.IsEmpty());
}

class LogFileNameTest : public LogHeaderTest {
protected:
    void SetUp() override {
        LogHeaderTest::SetUp();
        // SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, millisecond.
        // The file name uses all of them except the day of week and the milliseconds.
        const SYSTEMTIME at{2009, 2, 2, 3, 4, 5, 6, 789};
        SetLocalTimeOverride(&at);
    }
};

// A log is created under a free name: a taken name moves on to the next one made, and any
// other failure stops at once with the name that failed.
TEST(CreateUnusedLog, TakesTheFirstFreeNameAndStopsOnAnyOtherFailure) {
    struct Case {
        const char* name;
        std::vector<int> results;   // what creating each name made gives, in turn
        bool created;
        size_t tried;
    };
    // A create result of 1 means created. A result of -1 means the name is taken and the next name
    // is made. A result of 0 is any other failure and stops at once. The last two fields are the
    // expected outcome and the number of names tried.
    const Case cases[] = {
        {"free at once", {1}, true, 1},
        {"taken twice, then free", {-1, -1, 1}, true, 3},
        {"cannot be created", {0}, false, 1},
        {"taken, then a failure", {-1, 0}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CString> tried;
        int nMade = 0;
        const auto makeName = [&] {
            CString name;
            name.Format(u"/logs/%d.csv", ++nMade);
            return name;
        };
        CString name;
        const bool bCreated = CreateUnusedLog(name, makeName, [&](const CString& candidate) {
            tried.push_back(candidate);
            return c.results[tried.size() - 1];
        });
        EXPECT_EQ(bCreated, c.created);
        ASSERT_EQ(tried.size(), c.tried);
        // name holds the last name tried, whether that name was created or failed.
        EXPECT_EQ(name, tried.back());
    }
    CString none(u"unchanged");
    // When the name maker gives an empty name, CreateUnusedLog fails and clears name, even though
    // the create callback here would report success.
    EXPECT_FALSE(CreateUnusedLog(none, [] { return CString(); }, [](const CString&) { return 1; }));
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(LogFileNameTest, FollowsThePattern) {
    ConnectEcu(u"KX100");
    // The name joins, with underscores, the time stamp, LOG, the kind as given, a code and the
    // name of the connected device, and the two frame numbers run together. With no frame number
    // set, each frame number is NULL.
    EXPECT_EQ(BuildLogFileName(u"/inst/CONF/KX100/Log/DTC", u"DTC"),
              CString(u"/inst/CONF/KX100/Log/DTC/090203_040506_LOG_DTC_10_KX100_NULLNULL.csv"));
    m_profile.WriteProfileString(u"InputInfo", u"Frame Number1", u"F1");
    m_profile.WriteProfileString(u"InputInfo", u"Frame Number2", u"F2");
    EXPECT_EQ(BuildLogFileName(u"/inst/Log/All DTC History", u"ALL DTC HISTORY"),
              CString(u"/inst/Log/All DTC History/090203_040506_LOG_ALL DTC HISTORY_10_KX100_F1F2.csv"));

    const SYSTEMTIME early{5, 12, 0, 31, 23, 59, 58, 0};   // the year cut to its last two digits
    SetLocalTimeOverride(&early);
    // A kind containing a space is kept as is in the name.
    EXPECT_EQ(BuildLogFileName(u"/l", u"DATA LIST"), CString(u"/l/051231_235958_LOG_DATA LIST_10_KX100_F1F2.csv"));
}

TEST_F(LogFileNameTest, NoPartLeadsOutOfTheLogFolder) {
    struct Case {
        const char16_t* device;
        const char16_t* frame1;
        const char16_t* frame2;
        const char16_t* kind;
    };
    const Case cases[] = {
        {u"../../etc", u"NULL", u"NULL", u"DTC"},
        {u"KX100", u"../../../tmp/x", u"..", u"DTC"},
        {u"KX100", u"a\\..\\b", u"/", u"DTC"},
        {u"..", u".", u"..", u"../kind"},
        {u"a/b", u"c/d", u"e\\f", u"DATA LIST"},
    };
    const std::filesystem::path folder = "/inst/CONF/KX100/Log/DTC";
    for (const Case& c : cases) {
        // The cases feed separators and dot segments through the device name, both frame numbers
        // and the kind.
        ConnectEcu(c.device);
        m_profile.WriteProfileString(u"InputInfo", u"Frame Number1", c.frame1);
        m_profile.WriteProfileString(u"InputInfo", u"Frame Number2", c.frame2);
        const std::filesystem::path file(BuildLogFileName(CString(folder.string()), c.kind).ToUtf8());
        // Both the raw parent and the normalized parent must equal the folder, so no part can move
        // the file elsewhere.
        EXPECT_EQ(file.parent_path(), folder) << file;
        EXPECT_EQ(file.lexically_normal().parent_path(), folder) << file;
        const std::string name = file.filename().string();
        // A backslash is a separator on Windows, so none may remain in the name.
        EXPECT_EQ(name.find('\\'), std::string::npos) << name;
        // Whatever the parts held, the name still begins with the time stamp and LOG.
        EXPECT_EQ(name.rfind("090203_040506_LOG_", 0), 0u) << name;
    }
}

}  // namespace
