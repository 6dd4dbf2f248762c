// kvt-ecusim --replay: the interface and ECU of a debug log, played on a pseudo-terminal
// from the bytes the log shows: answers in their logged order, CAN broadcasts at their
// logged times, requests the log has no answer for reported and left unanswered, and a
// log that is not one refused with the number of its line.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "replay/DebugLog.h"
#include "support/EcusimProgram.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace {

using testsupport::EcusimProgram;
using testsupport::Exchange;
using testsupport::OpenDevice;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

const std::string kHeader =
    "Version 1.25.0.9\n"
    "ResponseTimeOut: 1000\n"
    "RequestTimeOut  : 95\n"
    "ReadTimeOut    : 100\n"
    "Device identification TimeOut : 400\n"
    "CAN Retry Count : 3\n";

// The count of DTCs of a serial-line ECU asked twice, its first answer taken in two reads;
// an identification request the ECU did not answer.
const std::string kSerialLineLog = kHeader +
    "Sent:     |15:23:27 247||        Initial Comm| 0x1 0x50 0x54 0x4\n"
    "Received: |15:23:27 258||        Initial Comm| 0x1 0x55 0x53 0x4\n"
    "Sent:     |15:23:27 459||                 DTC| 0x1 0x42 0x44 0x30 0x30 0x30 0x30 0x30 0x36 0x4\n"
    "Received: |15:23:27 459||                 DTC| 0x1 0x42 0x44 0x30 0x30\n"
    "Text:     |15:23:27 460||                 DTC|Waiting for the rest\n"
    "Received: |15:23:27 461||                 DTC| 0x30 0x33 0x30 0x35 0x4\n"
    "Sent:     |15:23:27 559||                 DTC| 0x1 0x42 0x44 0x30 0x30 0x30 0x30 0x30 0x36 0x4\n"
    "Received: |15:23:27 560||                 DTC| 0x1 0x42 0x44 0x30 0x30 0x30 0x31 0x30 0x37 0x4\n"
    "Sent:     |15:23:27 659||        Initial Comm| 0x1 0x43 0x41 0x30 0x30 0x30 0x30 0x30 0x32 0x4\n";

const Bytes kInquiry{0x01, 0x50, 0x54, 0x04};
const Bytes kCountRequest{0x01, 0x42, 0x44, 0x30, 0x30, 0x30, 0x30, 0x30, 0x36, 0x04};
const Bytes kThreeDtcs{0x01, 0x42, 0x44, 0x30, 0x30, 0x30, 0x33, 0x30, 0x35, 0x04};
const Bytes kOneDtc{0x01, 0x42, 0x44, 0x30, 0x30, 0x30, 0x31, 0x30, 0x37, 0x04};
const Bytes kIdentification{0x01, 0x43, 0x41, 0x30, 0x30, 0x30, 0x30, 0x30, 0x32, 0x04};
const Bytes kHistoryPointer{0x01, 0x42, 0x48, 0x30, 0x31, 0x30, 0x30, 0x30, 0x42, 0x04};

class ReplayTest : public ::testing::Test {
protected:
    // Starts the replay of log, the device path and "ready" read.
    std::unique_ptr<EcusimProgram> Replay(const std::string& log) {
        TempFolder::Write(LogFile(), log);
        auto program = std::make_unique<EcusimProgram>(std::vector<std::string>{"--replay", LogFile()}, ErrFile());
        m_device = program->ReadLine();
        EXPECT_EQ(program->ReadLine().rfind("ready", 0), 0u);
        return program;
    }
    std::string LogFile() const { return m_folder.File("DeviceDebug.log"); }
    std::string ErrFile() const { return m_folder.File("stderr.txt"); }
    std::string Errors() const { return TempFolder::Read(ErrFile()); }
    const std::string& Device() const { return m_device; }

private:
    TempFolder m_folder;
    std::string m_device;
};

TEST_F(ReplayTest, AnswersEachRequestAsLoggedAndReportsThoseTheLogHasNoAnswerFor) {
    auto program = Replay(kSerialLineLog);
    auto port = OpenDevice(Device());
    ASSERT_NE(port, nullptr);

    EXPECT_EQ(Exchange(*port, kInquiry, 4), (Bytes{0x01, 0x55, 'S', 0x04}));
    // The answer the log shows in two reads is one; the answers go in their order, and
    // the last one again once they ran out.
    EXPECT_EQ(Exchange(*port, kCountRequest, 10), kThreeDtcs);
    EXPECT_EQ(Exchange(*port, kCountRequest, 10), kOneDtc);
    EXPECT_EQ(Exchange(*port, kCountRequest, 10), kOneDtc);

    // The identification went unanswered in the log: silent again, but no request the
    // log lacks. The history pointer is one; nothing goes out for either, so the next
    // bytes are the answer after them.
    DWORD n = 0;
    ASSERT_TRUE(port->Write(kIdentification.data(), DWORD(kIdentification.size()), &n));
    ASSERT_TRUE(port->Write(kHistoryPointer.data(), DWORD(kHistoryPointer.size()), &n));
    const std::string report = "kvt-ecusim: no answer in the log to 01 42 48 30 31 30 30 30 42 04\n";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Errors() == report; })) << Errors();
    EXPECT_EQ(Exchange(*port, kCountRequest, 10), kOneDtc);

    port.reset();
    EXPECT_EQ(program->Stop(SIGTERM), 0);
    EXPECT_EQ(Errors(), report);
}

// The device code of a CAN ECU, its answer logged after a broadcast frame that came while
// the request waited; the broadcasts of 0x18F come every 200 ms, one of 0x1A3 once.
TEST_F(ReplayTest, PlaysCanBroadcastsAtTheirLoggedTimesApartFromTheAnswers) {
    const Bytes rpm{0x01, 0x01, 0x8F, 0x03, 0x34, 0x52, 0x0F, 0xE7, 0x00, 0x00, 0x00, 0x03, 0x04};
    const Bytes dtcStatus{0x01, 0x01, 0xA3, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x04};
    const Bytes deviceCode{0x01, 0x07, 0xC0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6, 0x04};
    const Bytes modelCode{0x01, 0x07, 0xB0, 0x03, 0x60, 0x05, 0x01, 0x07, 0x00, 0x00, 0x00, 0xD7, 0x04};
    auto program = Replay(kHeader +
        "Sent:     |10: 0: 0   0||        Initial Comm| 0x1 0x50 0x54 0x4\n"
        "Received: |10: 0: 0   1||        Initial Comm| 0x1 0x55 0x43 0x4\n"
        "Sent:     |10: 0: 0 100||        Initial Comm| 0x1 0x7 0xC0 0x1 0x0 0x0 0x0 0x0 0x0 0x0 0x0 0xC6 0x4\n"
        "Received: |10: 0: 0 120||        Initial Comm| 0x1 0x1 0x8F 0x3 0x34 0x52 0xF 0xE7 0x0 0x0 0x0 0x3 0x4\n"
        "Received: |10: 0: 0 121||        Initial Comm| 0x1 0x7 0xB0 0x3 0x60 0x5 0x1 0x7 0x0 0x0 0x0 0xD7 0x4\n"
        "Received: |10: 0: 0 320||                 DTC| 0x1 0x1 0x8F 0x3 0x34 0x52 0xF 0xE7 0x0 0x0 0x0 0x3 0x4\n"
        "Received: |10: 0: 0 321||                 DTC| 0x1 0x1 0xA3 0x0 0x0 0x80 0x0 0x0 0x0 0x0 0x0 0x22 0x4\n"
        "Received: |10: 0: 0 520||                 DTC| 0x1 0x1 0x8F 0x3 0x34 0x52 0xF 0xE7 0x0 0x0 0x0 0x3 0x4\n");
    auto port = OpenDevice(Device());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(Exchange(*port, kInquiry, 4), (Bytes{0x01, 0x55, 'C', 0x04}));

    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(Exchange(*port, deviceCode, 13), modelCode);
    // Each frame no earlier than its time in the log after the request; once the log's
    // frames ran out they start again a rhythm of 0x18F (200 ms) after the last one.
    const struct {
        Bytes frame;
        int notBeforeMs;
    } expected[] = {{rpm, 20}, {rpm, 220}, {dtcStatus, 221}, {rpm, 420}, {rpm, 620}};
    for (const auto& [frame, notBeforeMs] : expected) {
        Bytes got(13);
        DWORD n = 0;
        ASSERT_TRUE(port->Read(got.data(), DWORD(got.size()), &n));
        got.resize(n);
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        EXPECT_EQ(got, frame) << notBeforeMs;
        EXPECT_GE(after, notBeforeMs);
    }
    port.reset();
    EXPECT_EQ(program->Stop(SIGTERM), 0);
    EXPECT_EQ(Errors(), "");
}

TEST_F(ReplayTest, RefusesALogThatIsNotOneWithTheNumberOfItsLine) {
    const std::string inquiry = "Sent:     |15:23:27 247||        Initial Comm| 0x1 0x50 0x54 0x4\n";
    const struct {
        std::string log;
        const char* error;
    } cases[] = {
        {"<EcuScenario name=\"default\">\n", "line 1: neither a header line nor a Sent, Received or Text entry"},
        {kHeader + "Sent:     |15:23:27 247||   Init\n", "line 7: the entry is cut short"},
        {kHeader + "Sent:     |15:63:27 247||        Initial Comm| 0x1 0x50 0x54 0x4\n",
         "line 7: no time of day where \"|hh:mm:ss mmm|\" belongs"},
        {kHeader + inquiry + "Received: |15:23:27 258||        Initial Comm| 0x1 0x55 0xG3 0x4\n",
         "line 8: the bytes are not \" 0x..\" groups"},
        {kHeader + inquiry + "Received: |15:23:27 258||        Initial Comm| 0x1 0x55 0x153 0x4\n",
         "line 8: the bytes are not \" 0x..\" groups"},
        {kHeader + inquiry + "\n" + kHeader, "line 9: neither a header line nor a Sent, Received or Text entry"},
    };
    for (const auto& [log, error] : cases) {
        TempFolder::Write(LogFile(), log);
        EcusimProgram program({"--replay", LogFile()}, ErrFile());
        EXPECT_EQ(program.ReadLine(), "");   // no device: it ends before serving
        EXPECT_EQ(program.Wait(), 1) << error;
        EXPECT_EQ(Errors(), "kvt-ecusim: " + LogFile() + ": " + error + "\n");
    }
}

// A log that runs past midnight keeps counting: the first entry after it is a day on,
// while a time a little behind the one above it (stamped before it queued) stays that day.
TEST(DebugLogTest, CountsTimePastMidnight) {
    std::istringstream log(
        "Text:     |23:59:59 990||                 DTC|before\n"
        "Text:     |23:59:59 980||                 DTC|stamped earlier\n"
        "Received: |00:00:00  10||                 DTC| 0x1 0xff\n");
    const std::vector<ecusim::DebugLogEntry> entries = ecusim::ParseDebugLog(log);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].timeMs, 86399990);
    EXPECT_EQ(entries[1].timeMs, 86399980);
    EXPECT_EQ(entries[2].timeMs, 86400010);
    EXPECT_EQ(entries[2].bytes, (Bytes{0x01, 0xFF}));
    EXPECT_EQ(entries[2].line, 3u);
}

}  // namespace
