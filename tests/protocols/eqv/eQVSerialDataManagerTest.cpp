// The eQV tool flow end to end on a pseudo-terminal against the simulator's eQV engine:
// the request frames as the line carries them, the answers as the engine gives them, and
// what the engine does with a bad, short, late or missing answer.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/CANCommDevice.h"
#include "comm/DeviceManager.h"
#include "platform/SerialPort.h"
#include "platform/Time.h"
#include "protocols/eqv/eQVSerialDataManager.h"
#include "sim/EqvEngine.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "support/AnswerWindows.h"
#include "support/CommTestSupport.h"
#include "support/SimFaults.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The text between SOH and EOT as the line carries it.
Bytes Frame(const std::string& text) {
    const std::string frame = '\x01' + text + '\x04';
    return Bytes(frame.begin(), frame.end());
}

// Requests with their checksum characters (XOR of bytes 1-6).
const Bytes kDiagnosticMode = Frame("EB000106");
const Bytes kReadEngineCode = Frame("CBDA0004");
const Bytes kGovernorMode = Frame("DB320403");
const Bytes kRefusal{0x01, 0x15, 0x04};

ecusim::ScriptedAnswer Scripted(const Bytes& request, const Bytes& reply) {
    return {ecusim::BytePattern(ecusim::ToHex(request)), reply};
}

ecusim::Fault FaultOn(ecusim::FaultKind kind, const Bytes& request) {
    ecusim::Fault fault;
    fault.kind = kind;
    fault.match = ecusim::BytePattern(ecusim::ToHex(request));
    fault.count = 0;
    return fault;
}

class EqvTest : public ::testing::Test {
protected:
    void SetUp() override { m_scenario = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/eqv.scenario"); }

    // Starts the engine and opens the port as the serial line does (9600 baud).
    void Connect(int nProtocol = CDeviceManager::KVT_PROTOCOL_SERIAL) {
        if (testsupport::LeavesRequestsUnanswered(m_scenario))
            m_windows.reset();
        else
            m_windows.emplace();
        m_sim = std::make_unique<ecusim::Simulator>(m_scenario);
        m_sim->Start();
        // A device manager of this test's own, logging into its base folder.
        delete CDeviceManager::GetExistingInstance();
        CDeviceManager* devices = CDeviceManager::GetInstance();
        devices->SetPortNo(CString::FromUtf8(m_sim->DevicePath()));
        devices->InitialDevice();
        ASSERT_TRUE(devices->GetCommunicationDevice()->IsOpen()) << m_sim->DevicePath();
        devices->UpdateProtocol(nProtocol);
        m_engine = std::make_unique<CeQVSerialDataManager>(devices);
        m_engine->SetLogger(devices->GetLogger());
    }
    void TearDown() override {
        m_engine.reset();
        delete CDeviceManager::GetExistingInstance();
        m_sim.reset();
    }

    ecusim::EqvEngine& Engine() { return dynamic_cast<ecusim::EqvEngine&>(m_sim->GetEcu()); }
    // Requests that went out whole, as the debug log shows them.
    size_t Sent(const Bytes& request) const { return commtest::CountSent(commtest::LogEntries(m_base.LogFile()), request); }
    size_t SentLines() const {
        const auto entries = commtest::LogEntries(m_base.LogFile());
        return static_cast<size_t>(
            std::count_if(entries.begin(), entries.end(), [](const std::string& e) { return e.rfind("Sent:", 0) == 0; }));
    }
    bool Logged(const std::string& text) const {
        return commtest::ReadFile(m_base.LogFile()).find(text) != std::string::npos;
    }

    commtest::TempBaseFolder m_base;
    ecusim::Scenario m_scenario;
    std::optional<testsupport::AnswerWindows> m_windows;
    std::unique_ptr<ecusim::Simulator> m_sim;
    std::unique_ptr<CeQVSerialDataManager> m_engine;
};

TEST(EqvAddressTable, HoldsTheWritableAddressesInAscendingOrder) {
    CeQVSerialDataManager engine(nullptr);
    const CByteArray& table = engine.GetAddressTable();
    ASSERT_EQ(table.GetSize(), 230);
    std::vector<std::string> addresses;
    for (int i = 0; i < table.GetSize(); i += 2)
        addresses.push_back(std::string{static_cast<char>(table[i]), static_cast<char>(table[i + 1])});
    EXPECT_EQ(addresses.front(), "32");
    EXPECT_EQ(addresses[1], "33");
    EXPECT_EQ(addresses[2], "86");
    EXPECT_EQ(addresses[6], "8A");
    EXPECT_EQ(addresses[7], "8E");
    EXPECT_EQ(addresses.back(), "FF");
    EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end()));
    for (const char* absent : {"31", "34", "8B", "8D", "E4", "E9"})
        EXPECT_EQ(engine.GetAddressIndex(absent), -1) << absent;
    EXPECT_EQ(engine.GetAddressIndex("E0"), 2 * 89);
    EXPECT_EQ(engine.GetAddressIndex("EA"), 2 * 93);
    EXPECT_EQ(engine.GetAddressIndex("32"), 0);
}

TEST_F(EqvTest, EngineIsSwitchedIdentifiedComparedAndWritten) {
    Connect();
    ASSERT_TRUE(m_engine->ChangeToDiagnosticMode());
    EXPECT_TRUE(Engine().InDiagnosticMode());
    ASSERT_TRUE(m_engine->ReadEngineCode());
    EXPECT_EQ(m_engine->GetEngineType(), 2u);
    EXPECT_EQ(m_engine->GetEngineNumber(), 70196u);
    EXPECT_EQ(m_engine->GetUserID(), 0x1234u);
    EXPECT_EQ(m_engine->CompareEngTypeAndNumber(2, 70196), ENG_CODE_MATCH);
    EXPECT_EQ(m_engine->CompareEngTypeAndNumber(2, 70197), ENG_CODE_NUMBER_DIFFERS);
    EXPECT_EQ(m_engine->CompareEngTypeAndNumber(1, 70196), ENG_CODE_TYPE_DIFFERS);
    EXPECT_EQ(m_engine->CompareEngTypeAndNumber(1, 1), ENG_CODE_BOTH_DIFFER);
    ASSERT_TRUE(m_engine->WriteECUCharacter(0, nullptr));
    EXPECT_EQ(Engine().Setting(0x32), 0x04);

    EXPECT_EQ(m_sim->Requests(), (std::vector<Bytes>{kDiagnosticMode, kReadEngineCode, kGovernorMode}));
    EXPECT_TRUE(Logged("Changing the eQV device to Diagnostic Mode"));
    EXPECT_TRUE(Logged("Reading the engine code"));
    EXPECT_TRUE(Logged("Governer Mode"));
}

TEST_F(EqvTest, EngineCodeFieldsAreTakenFromTheirCharacters) {
    // Type "0003" at 5-8, number halves "5678" (9-12, low) and "0012" (13-16, high), user
    // ID "ABCD" at 21-24.
    m_scenario.answers.push_back(Scripted(kReadEngineCode, Frame("CBDA0003567800120000ABCD0000000000000C")));
    Connect();
    ASSERT_TRUE(m_engine->ReadEngineCode());
    EXPECT_EQ(m_engine->GetEngineType(), 3u);
    EXPECT_EQ(m_engine->GetEngineNumber(), 0x125678u);
    EXPECT_EQ(m_engine->GetUserID(), 0xABCDu);
}

struct WriteCase {
    const char* name;
    const char* address;
    const char* data;      // the caller's data
    std::string frame;     // between SOH and EOT
    const char* logLine;
};

class EqvWriteTest : public EqvTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(EqvWriteTest, WritesTheDataItsAddressTakes) {
    const WriteCase& c = GetParam();
    // 1 January 2000 (UTC) is day 1: date high byte 00, low byte 01.
    SYSTEMTIME newYear{2000, 1, 6, 1, 10, 0, 0, 0};
    SetSystemTimeOverride(&newYear);
    Connect();
    ASSERT_TRUE(m_engine->ChangeToDiagnosticMode());
    ASSERT_TRUE(m_engine->ReadEngineCode());   // the user ID comes from the engine
    const int index = m_engine->GetAddressIndex(c.address);
    EXPECT_TRUE(m_engine->WriteECUCharacter(index, c.data));
    SetSystemTimeOverride(nullptr);
    EXPECT_EQ(m_sim->Requests().back(), Frame(c.frame));
    EXPECT_TRUE(Logged(c.logLine));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, EqvWriteTest,
    ::testing::Values(WriteCase{"GovernorMode", "32", "77", "DB320403", "Governer Mode"},
                      WriteCase{"OilAlertMode", "33", nullptr, "DB330006", "Oil Alert Mode"},
                      WriteCase{"DateHigh", "E0", nullptr, "DBE00073", "Writing Current Date"},
                      WriteCase{"DateLow", "E1", nullptr, "DBE10173", "Writing Current Date"},
                      WriteCase{"UserIdHigh", "E2", nullptr, "DBE21272", "Writing User ID"},
                      WriteCase{"UserIdLow", "E3", nullptr, "DBE33477", "Writing User ID"},
                      WriteCase{"OtherTakesTheCallersData", "8E", "01", "DB8E017A", "Writing ECU character data"}),
    [](const ::testing::TestParamInfo<WriteCase>& caseInfo) { return caseInfo.param.name; });

TEST_F(EqvTest, RewriteDayCountsFromTheFirstOfJanuary2000) {
    CeQVSerialDataManager engine(nullptr);
    struct {
        SYSTEMTIME utc;
        int day;
    } cases[] = {{{2000, 1, 6, 1, 0, 0, 0, 0}, 1},
                 {{2000, 1, 6, 1, 23, 59, 59, 0}, 1},
                 {{1999, 12, 5, 31, 12, 0, 0, 0}, 0},
                 {{2026, 12, 0, 13, 16, 0, 0, 0}, 9844}};
    for (const auto& c : cases) {
        SetSystemTimeOverride(&c.utc);
        int day = -7;
        engine.GetGovernerModeRewriteDay(day);
        EXPECT_EQ(day, c.day) << c.utc.wYear << "-" << c.utc.wMonth << "-" << c.utc.wDay;
    }
    SetSystemTimeOverride(nullptr);
}

TEST_F(EqvTest, WritesChangeWhatTheEngineCodeReadReturns) {
    SYSTEMTIME day{2026, 12, 0, 13, 16, 0, 0, 0};   // day 9844 = 0x2674
    SetSystemTimeOverride(&day);
    Connect();
    ASSERT_TRUE(m_engine->ChangeToDiagnosticMode());
    ASSERT_TRUE(m_engine->ReadEngineCode());
    ASSERT_TRUE(m_engine->WriteECUCharacter(m_engine->GetAddressIndex("E0"), nullptr));
    ASSERT_TRUE(m_engine->WriteECUCharacter(m_engine->GetAddressIndex("E1"), nullptr));
    EXPECT_FALSE(m_engine->WriteECUCharacter(m_engine->GetAddressIndex("E4"), "5A"));   // not in the table
    ASSERT_TRUE(m_engine->WriteECUCharacter(m_engine->GetAddressIndex("E3"), nullptr));
    SetSystemTimeOverride(nullptr);
    ASSERT_TRUE(m_engine->ReadEngineCode());
    BYTE high = 0;
    BYTE low = 0;
    ASSERT_TRUE(m_engine->GetEngineCodeByte(0xE0, high));
    ASSERT_TRUE(m_engine->GetEngineCodeByte(0xE1, low));
    EXPECT_EQ(high, 0x26);
    EXPECT_EQ(low, 0x74);
    EXPECT_EQ(m_engine->GetUserID(), 0x1234u);
    BYTE outside = 0;
    EXPECT_FALSE(m_engine->GetEngineCodeByte(0xEA, outside));
    EXPECT_FALSE(m_engine->GetEngineCodeByte(0xD9, outside));
}

// Writes refused before anything is sent.
TEST_F(EqvTest, InvalidWritesSendNothing) {
    Connect();
    ASSERT_TRUE(m_engine->ChangeToDiagnosticMode());
    const size_t before = SentLines();
    const int other = m_engine->GetAddressIndex("8E");
    struct {
        const char* name;
        int index;
        const char* data;
    } cases[] = {
        {"index at the table's end", 230, "01"},
        {"index 229 (the table's last character)", 229, "01"},
        {"odd index", 1, "01"},
        {"negative index", -2, "01"},
        {"no data", other, nullptr},
        {"empty data", other, ""},
        {"one data character", other, "4"},
        {"not hexadecimal", other, "G1"},
        {"lower case", other, "0a"},
        // The user ID comes from a successful engine code read, which has not happened.
        {"user ID before any engine code", m_engine->GetAddressIndex("E2"), nullptr},
    };
    for (const auto& c : cases) EXPECT_FALSE(m_engine->WriteECUCharacter(c.index, c.data)) << c.name;
    EXPECT_EQ(SentLines(), before);
}

TEST_F(EqvTest, ComparisonBeforeASuccessfulEngineCodeReadFails) {
    m_scenario.faults.push_back(FaultOn(ecusim::FaultKind::Refuse, kReadEngineCode));
    Connect();
    EXPECT_EQ(m_engine->CompareEngTypeAndNumber(0, 0), ENG_CODE_NOT_READ);
    ASSERT_TRUE(m_engine->ChangeToDiagnosticMode());
    EXPECT_FALSE(m_engine->ReadEngineCode());
    EXPECT_EQ(m_engine->CompareEngTypeAndNumber(0, 0), ENG_CODE_NOT_READ);
}

TEST_F(EqvTest, FailedEngineCodeReadForgetsTheEarlierOne) {
    ecusim::Fault refuseSecond = FaultOn(ecusim::FaultKind::Refuse, kReadEngineCode);
    refuseSecond.skip = 1;
    m_scenario.faults.push_back(refuseSecond);
    Connect();
    ASSERT_TRUE(m_engine->ChangeToDiagnosticMode());
    ASSERT_TRUE(m_engine->ReadEngineCode());
    EXPECT_EQ(m_engine->CompareEngTypeAndNumber(2, 70196), ENG_CODE_MATCH);
    EXPECT_FALSE(m_engine->ReadEngineCode());
    EXPECT_EQ(m_engine->CompareEngTypeAndNumber(2, 70196), ENG_CODE_NOT_READ);
}

// Answers that are no success, each for the operation it hits.
struct BadAnswerCase {
    const char* name;
    Bytes request;
    Bytes reply;
};

class EqvBadAnswerTest : public EqvTest, public ::testing::WithParamInterface<BadAnswerCase> {};

bool RunOperation(CeQVSerialDataManager& engine, const Bytes& request) {
    if (request == kDiagnosticMode) return engine.ChangeToDiagnosticMode();
    if (!engine.ChangeToDiagnosticMode()) return true;   // shows as a failure of the test
    if (request == kReadEngineCode) return engine.ReadEngineCode();
    return engine.WriteECUCharacter(0, nullptr);
}

TEST_P(EqvBadAnswerTest, FailsTheOperation) {
    const BadAnswerCase& c = GetParam();
    m_scenario.answers.push_back(Scripted(c.request, c.reply));
    Connect();
    EXPECT_FALSE(RunOperation(*m_engine, c.request));
    EXPECT_EQ(m_engine->CompareEngTypeAndNumber(2, 70196), ENG_CODE_NOT_READ);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EqvBadAnswerTest,
    ::testing::Values(
        // The echo differs from the request only in its checksum characters.
        BadAnswerCase{"DiagnosticModeChecksumDiffers", kDiagnosticMode, Frame("EB000107")},
        BadAnswerCase{"DiagnosticModeRefused", kDiagnosticMode, kRefusal},
        // A whole frame, but shorter than the request it should repeat.
        BadAnswerCase{"DiagnosticModeShortEcho", kDiagnosticMode, Frame("EB00")},
        BadAnswerCase{"EngineCodeRefused", kReadEngineCode, kRefusal},
        // A 10-byte frame where 40 bytes are due: its fields would lie past its end.
        BadAnswerCase{"EngineCodeShort", kReadEngineCode, Frame("CBDA0004")},
        BadAnswerCase{"EngineCodeNotHexadecimal", kReadEngineCode, Frame("CBDA00G2123400010000123400000000000007")},
        // 40 bytes that do not end with EOT and cannot be realigned.
        BadAnswerCase{"EngineCodeNotAFrame",
                      kReadEngineCode,
                      Bytes(40, '0')},
        BadAnswerCase{"WriteEchoDiffers", kGovernorMode, Frame("DB320502")},
        BadAnswerCase{"WriteRefused", kGovernorMode, kRefusal}),
    [](const ::testing::TestParamInfo<BadAnswerCase>& caseInfo) { return caseInfo.param.name; });

TEST_F(EqvTest, WriteWhoseEchoDiffersIsLogged) {
    m_scenario.answers.push_back(Scripted(kGovernorMode, Frame("DB320502")));
    Connect();
    ASSERT_TRUE(m_engine->ChangeToDiagnosticMode());
    EXPECT_FALSE(m_engine->WriteECUCharacter(0, nullptr));
    EXPECT_TRUE(Logged("Improper response data."));
}

// Type, number and user ID as in EngineCodeFieldsAreTakenFromTheirCharacters, but the
// checksum characters are "0D" where the bytes give "0C".
TEST_F(EqvTest, AnswerWithAWrongChecksumFailsAndIsLogged) {
    m_scenario.answers.push_back(Scripted(kReadEngineCode, Frame("CBDA0003567800120000ABCD0000000000000D")));
    Connect();
    EXPECT_FALSE(m_engine->ReadEngineCode());
    EXPECT_EQ(m_engine->CompareEngTypeAndNumber(3, 0x125678), ENG_CODE_NOT_READ);
    EXPECT_TRUE(Logged("Checksum error in the received data"));
}

// The answer to the diagnostic-mode request comes after its window and is on the line when
// the next request goes out: it must not pass for the write's answer.
TEST_F(EqvTest, LateAnswerIsNotTakenForTheNextRequests) {
    ecusim::Fault late = FaultOn(ecusim::FaultKind::Late, kDiagnosticMode);
    late.count = 1;
    late.delayMs = 600000;   // held until the test lets it go
    m_scenario.faults.push_back(late);
    Connect();
    EXPECT_FALSE(m_engine->ChangeToDiagnosticMode());
    m_sim->SendHeldNow();
    pollfd line{CDeviceManager::GetInstance()->GetCommunicationDevice()->GetHandle()->GetFd(), POLLIN, 0};
    ASSERT_EQ(poll(&line, 1, 10000), 1);

    EXPECT_TRUE(m_engine->WriteECUCharacter(0, nullptr));
    EXPECT_EQ(Engine().Setting(0x32), 0x04);
    EXPECT_FALSE(Logged("Improper response data."));
}

TEST_F(EqvTest, EachOperationIsOneAttempt) {
    m_scenario.faults.push_back(testsupport::SilentOn(kDiagnosticMode));
    Connect();
    EXPECT_FALSE(m_engine->ChangeToDiagnosticMode());
    EXPECT_EQ(Sent(kDiagnosticMode), 1u);
}

TEST_F(EqvTest, AnswerBehindStrayBytesIsRealigned) {
    // Bytes of an earlier answer end with EOT in front of the answer's SOH.
    ecusim::Fault garbage = FaultOn(ecusim::FaultKind::Garbage, kDiagnosticMode);
    garbage.garbage = {0x35, 0x04};
    m_scenario.faults.push_back(garbage);
    Connect();
    EXPECT_TRUE(m_engine->ChangeToDiagnosticMode());
}

TEST_F(EqvTest, LostLineFailsWithoutRetry) {
    m_scenario.faults.push_back(testsupport::HangUpOn(ecusim::BytePattern(ecusim::ToHex(kReadEngineCode))));
    Connect();
    ASSERT_TRUE(m_engine->ChangeToDiagnosticMode());
    EXPECT_FALSE(m_engine->ReadEngineCode());
    EXPECT_EQ(Sent(kReadEngineCode), 1u);
}

TEST_F(EqvTest, NoExchangeWithoutAttemptsOrDevice) {
    Connect();
    m_engine->SetWriteAttemptLimit(0);
    EXPECT_FALSE(m_engine->ChangeToDiagnosticMode());
    m_engine->SetWriteAttemptLimit(5);
    CDeviceManager::GetInstance()->DeInitializeDevice();
    EXPECT_FALSE(m_engine->ChangeToDiagnosticMode());
    EXPECT_EQ(SentLines(), 0u);
    CeQVSerialDataManager orphan(nullptr);
    EXPECT_FALSE(orphan.ChangeToDiagnosticMode());
}

// The port is shared with a CAN device whose read thread reads it all the time: each
// exchange pauses the thread, so the answer reaches the engine object, and lets it run
// again afterwards.
TEST_F(EqvTest, CANReadThreadDoesNotTakeTheAnswers) {
    Connect(CDeviceManager::KVT_PROTOCOL_CAN);
    auto* can = dynamic_cast<CCANCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
    ASSERT_NE(can, nullptr);
    can->EnableReadThread(1);
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(m_engine->ChangeToDiagnosticMode()) << round;
        EXPECT_TRUE(m_engine->ReadEngineCode()) << round;
        EXPECT_TRUE(can->IsReadThreadRunning()) << round;
    }
    EXPECT_EQ(can->GetFramesRouted(), 0u);
    can->EnableReadThread(0);
}

}  // namespace
