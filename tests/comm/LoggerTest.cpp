// The device debug log, line for line: header, columns, labels, hex groups, long blocks,
// the wrap at 1 MiB, a log that cannot be written, and entries from several threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "platform/Time.h"
#include "support/CommTestSupport.h"
#include "comm/DeviceManager.h"
#include "comm/Logger.h"
#include "core/LogicalManager.h"

namespace {

using namespace commtest;

// Each test gets a fresh temporary base folder, a pinned clock and a logger opened on
// Standalone.log inside that folder. TearDown deletes any device manager a test created, so that
// singleton does not carry into the next test.
class LoggerTest : public ::testing::Test {
protected:
    // Asserting in SetUp stops the test when Open fails, so no expectation runs against a closed
    // logger.
    void SetUp() override { ASSERT_TRUE(m_logger.Open(LogPath().c_str())); }
    void TearDown() override { delete CDeviceManager::GetExistingInstance(); }
    std::string LogPath() const { return (m_folder.Path() / "Standalone.log").string(); }
    // Entries holds only the entry lines: the header written by Open is left out, as the exact
    // six-entry comparison below shows.
    std::vector<std::string> Entries() const { return LogEntries(LogPath()); }

    TempBaseFolder m_folder;
    // Unless a test overrides it, the pinned clock makes every entry's time column read "| 9: 5: 3
    // 42|", as the screen-column test expects.
    PinnedTime m_time;
    CLogger m_logger;
};

// Right after Open the file holds only the six header lines, with the logical manager's default
// timeouts (1000, 95, 100, 400 and a retry count of 3).
TEST_F(LoggerTest, HeaderCarriesTheManagersInitialTimeouts) {
    const std::vector<std::string> lines = SplitLines(ReadFile(LogPath()));
    const std::vector<std::string> header{
        "Version 1.25.0.9",
        "ResponseTimeOut: 1000",
        "RequestTimeOut  : 95",
        "ReadTimeOut    : 100",
        "Device identification TimeOut : 400",
        "CAN Retry Count : 3",
    };
    EXPECT_EQ(lines, header);
}

// The device manager's own log takes its header values from the logical manager at the moment the
// device manager is created. Both singletons are deleted after the file is read, so the changed
// timeouts do not reach later tests.
TEST_F(LoggerTest, HeaderReflectsTheTimeoutsHeldWhenTheDeviceManagerIsCreated) {
    CLogicalManager* manager = CLogicalManager::GetInstance();
    manager->SetResponseTimeout(1500);
    manager->SetRequestTimeout(120);
    manager->SetReadTimeout(250);
    manager->SetDeviceIdentificationTimeout(700);
    manager->SetRetryCount(4);
    CDeviceManager::GetInstance();
    manager->SetResponseTimeout(9999);   // later changes do not rewrite the header
    const std::vector<std::string> lines = SplitLines(ReadFile(m_folder.LogFile()));
    delete CDeviceManager::GetExistingInstance();
    delete manager;
    // Only the first kHeaderLines lines are compared, because the device manager may write entries
    // after the header.
    ASSERT_GE(lines.size(), size_t(kHeaderLines));
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + kHeaderLines),
              (std::vector<std::string>{"Version 1.25.0.9", "ResponseTimeOut: 1500", "RequestTimeOut  : 120",
                                        "ReadTimeOut    : 250", "Device identification TimeOut : 700",
                                        "CAN Retry Count : 4"}));
}

// Labels are padded to ten characters. Each byte is written as " 0x%X" with no leading zero, so
// 0x0A gives " 0xA" and 0x00 gives " 0x0". With zero bytes, a data entry keeps its label and
// columns, and the text form still writes "( )".
TEST_F(LoggerTest, EntriesHaveLabelTimeScreenAndPayload) {
    const unsigned char bytes[] = {0x01, 0x0A, 0xB0, 0x00, 0xFF};
    m_logger.WriteText("Device identification failed");
    m_logger.WriteSent(bytes, 5);
    m_logger.WriteReceived(bytes, 5);
    m_logger.WriteTextWithData("Dispatching Precache Auto response data", bytes, 5);
    m_logger.WriteSent(bytes, 0);
    m_logger.WriteTextWithData("Empty", bytes, 0);
    const std::string columns = kColumnsNone;
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "Text:     " + columns + "Device identification failed",
                             "Sent:     " + columns + " 0x1 0xA 0xB0 0x0 0xFF",
                             "Received: " + columns + " 0x1 0xA 0xB0 0x0 0xFF",
                             "Text:     " + columns + "Dispatching Precache Auto response data( 0x1 0xA 0xB0 0x0 0xFF )",
                             "Sent:     " + columns,
                             "Text:     " + columns + "Empty( )",
                         }));
}

// Hour, minute and second are each padded with spaces to two characters, and milliseconds to
// three. For example, 12:07:30.005 becomes "12: 7:30   5".
TEST_F(LoggerTest, TimeColumnIsSpacePadded) {
    struct Case {
        // SYSTEMTIME field order: year, month, day of week, day, hour, minute, second,
        // milliseconds.
        SYSTEMTIME time;
        const char* column;
    };
    const Case cases[] = {
        {{2026, 1, 0, 1, 0, 0, 0, 0}, "| 0: 0: 0   0|"},
        {{2026, 1, 0, 1, 23, 59, 58, 999}, "|23:59:58 999|"},
        {{2026, 1, 0, 1, 12, 7, 30, 5}, "|12: 7:30   5|"},
    };
    for (const Case& c : cases) {
        // The override replaces the pinned clock for the entry written next, so each case yields
        // one entry carrying its own time.
        SetLocalTimeOverride(&c.time);
        m_logger.WriteText("t");
    }
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), std::size(cases));
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i], std::string("Text:     ") + cases[i].column + "|                None|t");
}

// The screen name is right-aligned in 20 characters between bars, and an empty name gives 20
// spaces. The whole field is cut at 22 characters: "Reestablish Connection" keeps its first 21
// characters after the leading bar and loses the closing bar, so the payload "x" follows directly.
TEST_F(LoggerTest, ScreenColumnIsRightAlignedAndCutAt22Characters) {
    CDeviceManager* manager = CDeviceManager::GetInstance();
    const struct {
        const char16_t* screen;
        const char* column;
    } cases[] = {
        {u"None", "|                None|"},
        {u"Initial Comm", "|        Initial Comm|"},
        {u"Exactly twenty chars", "|Exactly twenty chars|"},
        {u"Reestablish Connection", "|Reestablish Connectio"},
        {u"", "|                    |"},
    };
    for (const auto& c : cases) {
        // The logger reads the active screen from the device manager instance, so setting it here
        // changes the column written by the fixture's logger.
        manager->SetActivScreen(c.screen);
        m_logger.WriteText("x");
    }
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), std::size(cases));
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i], std::string("Text:     | 9: 5: 3  42|") + cases[i].column + "x");
}

// The request bytes and their expected line come from the shared test support, which pins the
// exact line written under the "Initial Comm" screen.
TEST_F(LoggerTest, DeviceCodeRequestLineDuringIdentification) {
    CDeviceManager::GetInstance()->SetActivScreen(u"Initial Comm");
    m_logger.WriteSent(kDeviceCodeRequest.data(), static_cast<int>(kDeviceCodeRequest.size()));
    EXPECT_EQ(Entries(), std::vector<std::string>{kDeviceCodeSentLine});
}

// A single entry carries at most 204 bytes. 500 received bytes become entries of 204, 204 and 92
// bytes. 205 bytes with text become 204 and 1, and each of those entries repeats "Block(" and
// closes with " )".
TEST_F(LoggerTest, LongBlocksAreSplitIntoWholeLinesOf204Bytes) {
    Bytes block(500);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    m_logger.WriteReceived(block.data(), 500);
    m_logger.WriteTextWithData("Block", block.data(), 205);
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 5u);

    // Builds the expected hex text the same way the logger formats bytes; eight characters hold "
    // 0xFF" plus its terminator.
    auto groups = [](const Bytes& bytes, size_t first, size_t count) {
        std::string text;
        char group[8];
        for (size_t i = first; i < first + count; ++i) {
            std::snprintf(group, sizeof group, " 0x%X", bytes[i]);
            text += group;
        }
        return text;
    };
    const std::string columns = kColumnsNone;
    EXPECT_EQ(entries[0], "Received: " + columns + groups(block, 0, 204));
    EXPECT_EQ(entries[1], "Received: " + columns + groups(block, 204, 204));
    EXPECT_EQ(entries[2], "Received: " + columns + groups(block, 408, 92));
    EXPECT_EQ(entries[3], "Text:     " + columns + "Block(" + groups(block, 0, 204) + " )");
    EXPECT_EQ(entries[4], "Text:     " + columns + "Block(" + groups(block, 204, 1) + " )");
}

// The log is allowed to reach 0x100000 bytes exactly. After it has passed that size, the next
// entry is written at the start of the file over the old text, and the file is never truncated.
// The overhead is 47: a 10-character label, 14 for time, 22 for screen and 1 for the newline.
TEST_F(LoggerTest, WrapsToTheStartOncePastOneMebibyte) {
    constexpr size_t kLimit = 0x100000;
    constexpr size_t kEntryOverhead = 10 + 14 + 22 + 1;   // label, time, screen, line end
    size_t position = ReadFile(LogPath()).size();
    // Fill to exactly the limit: reaching it is not passing it.
    const std::string thousand(1000 - kEntryOverhead, 'f');
    // Stops while 1000 to 1999 bytes remain, so the last entry's text length (remaining minus 47)
    // is never negative and ends exactly at the limit.
    while (kLimit - position >= 1000 + 1000) {
        m_logger.WriteText(thousand.c_str());
        position += 1000;
    }
    const std::string last(kLimit - position - kEntryOverhead, 'l');
    m_logger.WriteText(last.c_str());
    ASSERT_EQ(std::filesystem::file_size(LogPath()), kLimit);

    m_logger.WriteText("past the limit");
    // 14 is the length of "past the limit"; that entry is appended because the limit was only
    // reached, not passed.
    const size_t past = kLimit + kEntryOverhead + 14;
    ASSERT_EQ(std::filesystem::file_size(LogPath()), past);

    m_logger.WriteText("wrapped");
    const std::string text = ReadFile(LogPath());
    EXPECT_EQ(text.size(), past);   // never truncated while open
    const std::string wrapped = "Text:     " + std::string(kColumnsNone) + "wrapped\n";
    EXPECT_EQ(text.substr(0, wrapped.size()), wrapped);
    // The tail past the limit is still the old entry, which shows that "wrapped" overwrote only
    // the start of the file.
    EXPECT_EQ(text.substr(kLimit), "Text:     " + std::string(kColumnsNone) + "past the limit\n");
}

// A logger that was never opened, or whose Open fails because the folder is missing, writes
// nothing. Open does not create the missing folder, and CheckSize creates no file either.
TEST(LoggerWithoutFileTest, WritesNothingWhenNeverOpenedOrNotCreatable) {
    TempBaseFolder folder;
    const auto path = folder.Path() / "missing" / "DeviceDebug.log";
    CLogger logger;
    EXPECT_FALSE(logger.IsOpen());
    logger.WriteText("dropped");
    EXPECT_FALSE(logger.Open(path.string().c_str()));
    const unsigned char bytes[] = {1, 2, 3};
    logger.WriteSent(bytes, 3);
    logger.WriteTextWithData("dropped", bytes, 3);
    logger.CheckSize();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// The module folder is pointed at a path that does not exist, and CPathInfo is destroyed so it
// rebuilds its paths from that folder. The device manager's logger then stays closed, and the
// device code writing through it must not create the folder. The folder and CPathInfo are reset at
// the end so later tests use the default paths again.
TEST(LoggerWithoutFileTest, DeviceManagerWithoutAUsableBaseFolderLogsNothing) {
    const std::filesystem::path missing = "/nonexistent-kvtll-base";
    SetModuleFolder(CString::FromUtf8(missing.string()));
    CPathInfo::DestroyInstance();
    CDeviceManager* manager = CDeviceManager::GetInstance();
    EXPECT_FALSE(manager->GetLogger()->IsOpen());
    manager->GetLogger()->WriteText("dropped");
    manager->SetPortNo(u"/dev/kvtll-no-such-port");
    manager->InitialDevice();   // the device logs through the closed logger too
    CByteArray command;
    command.Add(0x01);
    unsigned char answer[4];
    EXPECT_EQ(manager->ReadData(command, answer, 4), -1);
    delete manager;
    SetModuleFolder(CString());
    CPathInfo::DestroyInstance();
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Each run starts a new log and keeps the last runs' logs beside it, newest first; the
// oldest beyond the kept number goes.
TEST(LoggerRunsTest, TheLogsOfTheLastRunsAreKept) {
    TempBaseFolder folder;
    const std::string path = (folder.Path() / "DeviceDebug.log").string();
    // Two more runs than are kept, so at least one rotated log has to drop off the end.
    const int nRuns = CLogger::KEPT_LOGS + 2;
    for (int run = 1; run <= nRuns; ++run) {
        // The logger lives only inside the loop body, so each run's logger is destroyed before the
        // next one opens the same path.
        CLogger logger;
        ASSERT_TRUE(logger.Open(path.c_str()));
        logger.WriteText(("run " + std::to_string(run)).c_str());
    }
    // The text of the run that wrote the file (its only entry).
    const auto runOf = [](const std::string& file) {
        const std::string text = ReadFile(file);
        const size_t pos = text.find("run ");
        return pos == std::string::npos ? std::string() : text.substr(pos, text.find('\n', pos) - pos);
    };
    EXPECT_EQ(runOf(path), "run " + std::to_string(nRuns));
    for (int n = 1; n <= CLogger::KEPT_LOGS; ++n)
        EXPECT_EQ(runOf(path + "." + std::to_string(n)), "run " + std::to_string(nRuns - n)) << n;
    EXPECT_FALSE(std::filesystem::exists(path + "." + std::to_string(CLogger::KEPT_LOGS + 1)));
}

// The log of a run still going (its host holds it locked) is neither moved nor cut: the
// second logger does not open.
TEST(LoggerRunsTest, ALogHeldLockedIsLeftAlone) {
    TempBaseFolder folder;
    const std::string path = (folder.Path() / "DeviceDebug.log").string();
    {
        CLogger first;
        ASSERT_TRUE(first.Open(path.c_str()));
        first.WriteText("first run");
    }
    // A separate open file description takes an exclusive non-blocking flock on the finished log;
    // Open must return false while it is held.
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    CLogger second;
    EXPECT_FALSE(second.Open(path.c_str()));
    ::close(held);
    EXPECT_NE(ReadFile(path).find("first run"), std::string::npos);
    // No ".1" file shows that the failed Open did not rotate the locked log.
    EXPECT_FALSE(std::filesystem::exists(path + ".1"));
}

// Four threads each write 300 entries to one logger, alternating between two kinds. 40 bytes stay
// under the 204-byte split, so each call gives exactly one line. A total of 1200 lines, each
// matching a whole-entry pattern, shows that no entry was interleaved with another.
TEST(LoggerConcurrencyTest, EntriesFromSeveralThreadsStayWhole) {
    TempBaseFolder folder;
    const std::string path = (folder.Path() / "Threads.log").string();
    CLogger logger;
    ASSERT_TRUE(logger.Open(path.c_str()));
    constexpr int kThreads = 4;
    constexpr int kEntries = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            Bytes bytes(40, static_cast<uint8_t>(0xA0 + t));
            const std::string text = "thread " + std::to_string(t);
            for (int i = 0; i < kEntries; ++i) {
                if (i % 2) logger.WriteSent(bytes.data(), static_cast<int>(bytes.size()));
                else logger.WriteTextWithData(text.c_str(), bytes.data(), static_cast<int>(bytes.size()));
            }
        });
    }
    for (std::thread& t : threads) t.join();

    // No PinnedTime here, so the time part accepts any space-padded digits. The byte value 0xA0 to
    // 0xA3 identifies the writing thread.
    const std::regex sent(R"(Sent:     \|[ 0-9]{2}:[ 0-9]{2}:[ 0-9]{2} [ 0-9]{3}\|\|                None\|( 0x(A[0-3])){40})");
    const std::regex text(
        R"(Text:     \|[ 0-9]{2}:[ 0-9]{2}:[ 0-9]{2} [ 0-9]{3}\|\|                None\|thread ([0-3])\(( 0xA\1){40} \))");
    const std::vector<std::string> entries = LogEntries(path);
    ASSERT_EQ(entries.size(), size_t(kThreads * kEntries));
    for (const std::string& entry : entries)
        EXPECT_TRUE(std::regex_match(entry, sent) || std::regex_match(entry, text)) << entry;
}

}  // namespace
