// The device manager and its serial devices end to end: a real pseudo-terminal served by
// the in-process simulator, byte for byte on both sides.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/SerialPort.h"
#include "support/AnswerWindows.h"
#include "support/CommTestSupport.h"
#include "support/SimFaults.h"
#include "support/WaitUntil.h"
#include "comm/DeviceManager.h"
#include "comm/FramedCommDevice.h"
#include "comm/SerialCommDevice.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

namespace {

using namespace commtest;
using ecusim::Fault;
using ecusim::FaultKind;

// The simulator answers this inquiry with 01 55, the ECU's protocol code, then 04, as
// ProtocolInquiryByteForByte checks for each code.
const Bytes kInquiry{0x01, 0x50, 0x54, 0x04};
// The scenario's reply to the device code request: 13 bytes, compared whole where the protocol-3
// device reads it.
const Bytes kModelCodeAnswer{0x01, 0x07, 0xB0, 0x06, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0xB9, 0x04};
// Length-framed identification request (checksum 0x1A) and an answer carrying the codes
// (its bytes add up to 0).
const Bytes kFramedIdentification{0x70, 0x05, 0x71, 0x00, 0x1A};
// FramedDeviceExchanges expects all 10 bytes of it back from one exchange.
const Bytes kFramedAnswer{0x00, 0x0A, 0x71, 0x00, 0x06, 0x12, 0x34, 0x56, 0x78, 0x6B};

// Builds a scenario whose ECU reports the given protocol code. Its answer table pairs each request
// with the reply the simulator sends: the device code request, the framed identification, and a
// framed request answered with the refusal 00 00.
std::string Scenario(char protocol) {
    return std::string(R"(<EcuScenario name="comm">
  <Interface protocol=")") + protocol + R"("/>
  <Answers>
    <Answer request="01 07 C0 01 00 00 00 00 00 00 00 C6 04" reply="01 07 B0 06 12 34 56 78 00 00 00 B9 04"/>
    <Answer request="70 05 71 00 1A" reply="00 0A 71 00 06 12 34 56 78 6B"/>
    <Answer request="70 05 72" reply="00 00"/>
  </Answers>
</EcuScenario>)";
}

// Fills a simulator fault of the given kind, triggered either by the inquiry or by other requests,
// with the given count and delay (0 ms by default).
Fault MakeFault(FaultKind kind, bool onInquiry, int count, unsigned delayMs = 0) {
    Fault fault;
    fault.kind = kind;
    fault.on = onInquiry ? ecusim::FaultTrigger::Inquiry : ecusim::FaultTrigger::Request;
    fault.count = count;
    fault.delayMs = delayMs;
    return fault;
}

// Stretches each silent read of the device's port to ms, so that a simulator slowed down
// by a busy machine still answers within the reads the device allows.
void StretchSilentReads(CCommunicationDevice* device, DWORD ms) {
    // Starts from the port's current time-outs so that only the read total constant changes and
    // every other field stays as the device set it.
    CommTimeouts stretched = device->GetHandle()->GetTimeouts();
    stretched.ReadTotalTimeoutConstant = ms;
    ASSERT_TRUE(device->GetHandle()->SetTimeouts(stretched));
}

// Each test gets the singleton manager pointed at a fresh simulator line, a temporary base folder
// holding the log, a pinned clock that keeps the log's time column fixed, and wide answer windows.
class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager = CDeviceManager::GetInstance();
        // Only the port name is set here. Tests still call InitialDevice to open the line.
        Serve('C');
    }
    // A simulator whose ECU speaks the protocol, on a new line the manager is set to.
    void Serve(char protocol) {
        // The old simulator is stopped before a new one starts, so only one serves at a time. The
        // manager then follows the new line's path.
        if (m_sim) m_sim->Stop();
        m_sim = std::make_unique<ecusim::Simulator>(ecusim::ParseScenario(Scenario(protocol)));
        m_sim->Start();
        m_manager->SetPortNo(CString::FromUtf8(m_sim->DevicePath()));
    }
    void TearDown() override {
        // Deletes through GetExistingInstance rather than m_manager, since a test may have deleted
        // or recreated the manager. When no instance exists this deletes a null pointer, which
        // does nothing.
        delete CDeviceManager::GetExistingInstance();
        m_sim->Stop();
    }

    // One exchange through the manager; the answer is cut to the returned length.
    int Exchange(const Bytes& request, Bytes& answer, int size) {
        CByteArray command;
        for (uint8_t b : request) command.Add(b);
        // The buffer gets at least one byte so that data() stays valid for size 0. After the call
        // it is cut to the returned length, or emptied when ReadData fails with -1.
        answer.assign(static_cast<size_t>(std::max(size, 1)), 0);
        const int result = m_manager->ReadData(command, answer.data(), size);
        answer.resize(result > 0 ? static_cast<size_t>(result) : 0);
        return result;
    }
    void Send(const Bytes& request) {
        CByteArray command;
        for (uint8_t b : request) command.Add(b);
        // SendCommand only writes. No answer is read here.
        m_manager->SendCommand(command);
    }
    // All lines currently in the log file under the temporary base folder.
    std::vector<std::string> Entries() const { return LogEntries(m_folder.LogFile()); }

    TempBaseFolder m_folder;
    PinnedTime m_time;
    // Wide: the exchanges here count attempts, and each silent one lasts a whole window.
    testsupport::AnswerWindows m_windows;
    std::unique_ptr<ecusim::Simulator> m_sim;
    CDeviceManager* m_manager = nullptr;
};

// Deleting the instance clears it, so GetExistingInstance returns null and GetInstance builds a
// new one, which TearDown deletes.
TEST_F(DeviceManagerTest, IsOneInstanceUntilDeleted) {
    EXPECT_EQ(CDeviceManager::GetInstance(), m_manager);
    EXPECT_EQ(CDeviceManager::GetExistingInstance(), m_manager);
    delete m_manager;
    EXPECT_EQ(CDeviceManager::GetExistingInstance(), nullptr);
    m_manager = CDeviceManager::GetInstance();
    EXPECT_NE(m_manager, nullptr);
}

// An empty port name is replaced with COM1 when the device is initialised. A non-empty name is
// kept as given, even for a device that does not exist.
TEST_F(DeviceManagerTest, EmptyPortNameBecomesCom1) {
    m_manager->SetPortNo(CString());
    m_manager->InitialDevice();
    CString port;
    m_manager->GetPortNo(port);
    EXPECT_EQ(port, CString(u"COM1"));
    m_manager->SetPortNo(u"/dev/pts/99");
    m_manager->InitialDevice();
    m_manager->GetPortNo(port);
    EXPECT_EQ(port, CString(u"/dev/pts/99"));
}

// For each code the simulator is switched and its request record cleared. One exchange must send
// exactly the inquiry and read the 4-byte answer. The log's last two entries are then the Sent and
// Received lines, carrying the pinned time, the active screen name and the bytes in hex without
// leading zeros.
TEST_F(DeviceManagerTest, ProtocolInquiryByteForByte) {
    m_manager->InitialDevice();
    m_manager->SetActivScreen(u"Initial Comm");
    const struct {
        char code;
        const char* received;
    } cases[] = {{'S', " 0x1 0x55 0x53 0x4"}, {'K', " 0x1 0x55 0x4B 0x4"}, {'C', " 0x1 0x55 0x43 0x4"},
                 {'E', " 0x1 0x55 0x45 0x4"}};
    for (const auto& c : cases) {
        m_sim->SetProtocolCode(c.code);
        m_sim->ClearRequests();
        Bytes answer;
        EXPECT_EQ(Exchange(kInquiry, answer, 4), 4) << c.code;
        EXPECT_EQ(answer, (Bytes{0x01, 0x55, static_cast<uint8_t>(c.code), 0x04}));
        EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>{kInquiry});
        const std::vector<std::string> entries = Entries();
        ASSERT_GE(entries.size(), 2u);
        EXPECT_EQ(entries[entries.size() - 2], "Sent:     | 9: 5: 3  42||        Initial Comm| 0x1 0x50 0x54 0x4");
        EXPECT_EQ(entries.back(), std::string("Received: | 9: 5: 3  42||        Initial Comm|") + c.received);
    }
}

TEST_F(DeviceManagerTest, DeviceCodeRequestIsLoggedAsSent) {
    m_manager->InitialDevice();
    m_manager->SetActivScreen(u"Initial Comm");
    // With no answer read, the log holds just the sent line. The test first waits until the
    // simulator has seen the request.
    Send(kDeviceCodeRequest);
    ASSERT_TRUE(m_sim->WaitForRequests(1, testsupport::kEventBound.count()));
    EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>{kDeviceCodeRequest});
    EXPECT_EQ(Entries(), std::vector<std::string>{kDeviceCodeSentLine});
}

// The re-establishment callback and what it saw; a plain function, as the manager takes one.
int g_callbackCalls = 0;
// Set per case: what the callback returns. When g_callbackNests is true, the callback also runs an
// inquiry of its own through the manager and keeps that result in g_nestedResult.
int g_callbackResult = 0;
bool g_callbackNests = false;
int g_nestedResult = 0;

// The re-establishment callback: counts each call, optionally makes the nested inquiry, and
// returns the chosen result.
int CountingReestablish() {
    ++g_callbackCalls;
    if (g_callbackNests) {
        CByteArray command;
        for (uint8_t b : kInquiry) command.Add(b);
        unsigned char answer[4];
        g_nestedResult = CDeviceManager::GetInstance()->ReadData(command, answer, 4);
    }
    return g_callbackResult;
}

// Each failed exchange calls the callback at most once. Take "answered after the
// re-establishment": the first inquiry goes unanswered, the callback returns 1, and the manager
// sends the inquiry again and gets 4 bytes, giving 1 call and 2 inquiries. When the callback
// returns 0 nothing is repeated. When the repeat also fails, the result is -1 with the callback
// still called only once.
TEST_F(DeviceManagerTest, FailedExchangeCallsTheReestablishmentOnce) {
    const struct {
        const char* name;
        int unanswered;      // inquiries the interface leaves unanswered
        bool withCallback;
        int callbackResult;
        int result;
        int calls;
        size_t inquiries;
    } cases[] = {
        {"answered at once", 0, true, 1, 4, 0, 1},
        {"answered after the re-establishment", 1, true, 1, 4, 1, 2},
        {"re-establishment failed", 1, true, 0, -1, 1, 1},
        {"silent after the re-establishment", 2, true, 1, -1, 1, 2},
        {"no callback set", 1, false, 0, -1, 0, 1},
    };
    m_manager->InitialDevice();
    // One write attempt per exchange, so the inquiry counts in the table come only from the
    // manager's repeat after the callback.
    m_manager->GetCommunicationDevice()->SetWriteAttemptLimit(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_callbackCalls = 0;
        g_callbackResult = c.callbackResult;
        g_callbackNests = false;
        m_manager->SetReestablishConnectionCB(c.withCallback ? &CountingReestablish : nullptr);
        // Faults are added per case. Each SilentInquiry leaves only its count of inquiries
        // unanswered, so the next case starts with a line that answers.
        if (c.unanswered) m_sim->AddFault(testsupport::SilentInquiry(c.unanswered));
        m_sim->ClearRequests();
        Bytes answer;
        EXPECT_EQ(Exchange(kInquiry, answer, 4), c.result);
        if (c.result > 0) {
            EXPECT_EQ(answer, (Bytes{0x01, 0x55, 0x43, 0x04}));
        }
        EXPECT_EQ(g_callbackCalls, c.calls);
        // Waits, since the simulator may record the last request only after the exchange has
        // returned.
        EXPECT_TRUE(m_sim->WaitForRequests(c.inquiries, testsupport::kEventBound.count()));
        EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>(c.inquiries, kInquiry));
    }
}

// Three inquiries go unanswered. The outer exchange fails and calls the callback, whose own
// inquiry fails too (-1) without a second call. The outer exchange then sends its repeat, which
// also fails: 3 inquiries, 1 call.
TEST_F(DeviceManagerTest, NestedFailureInsideTheReestablishmentDoesNotCallItAgain) {
    m_manager->InitialDevice();
    m_manager->GetCommunicationDevice()->SetWriteAttemptLimit(1);
    g_callbackCalls = 0;
    g_callbackResult = 1;
    g_callbackNests = true;
    m_manager->SetReestablishConnectionCB(&CountingReestablish);
    m_sim->AddFault(testsupport::SilentInquiry(3));
    Bytes answer;
    EXPECT_EQ(Exchange(kInquiry, answer, 4), -1);
    EXPECT_EQ(g_callbackCalls, 1);
    EXPECT_EQ(g_nestedResult, -1);
    EXPECT_TRUE(m_sim->WaitForRequests(3, testsupport::kEventBound.count()));
    EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>(3, kInquiry));
}

// The port cannot be opened, yet a device object still exists. The exchange fails, the callback
// runs once, and nothing reaches the simulator.
TEST_F(DeviceManagerTest, ClosedPortReturnsMinusOneAfterOneReestablishment) {
    m_manager->SetPortNo(u"/dev/kvtll-no-such-port");
    m_manager->InitialDevice();
    ASSERT_NE(m_manager->GetCommunicationDevice(), nullptr);
    EXPECT_FALSE(m_manager->GetCommunicationDevice()->IsOpen());
    g_callbackCalls = 0;
    g_callbackResult = 1;
    g_callbackNests = false;
    m_manager->SetReestablishConnectionCB(&CountingReestablish);
    Bytes answer;
    EXPECT_EQ(Exchange(kInquiry, answer, 4), -1);
    EXPECT_EQ(g_callbackCalls, 1);
    EXPECT_TRUE(m_sim->Requests().empty());
}

// A stand-in for the CAN device: records when it was stopped and deleted.
std::vector<std::string> g_events;

// Exchanges with its own SendData and a 200 ms ReadPort, and records Stop and its destruction in
// g_events in the order they happen.
class RecordingDevice : public CCommunicationDevice {
public:
    ~RecordingDevice() override { g_events.push_back("deleted"); }
    int ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize, unsigned char* pCommand) override {
        if (SendData(nCommandSize, pCommand) <= 0) return -1;
        int nLength = nResponseSize;
        return ReadPort(pResponse, &nLength, 200);
    }
    void Stop() override { g_events.push_back("stopped"); }
};

CCommunicationDevice* MakeRecordingDevice() { return new RecordingDevice(); }

class CANHandOverTest : public DeviceManagerTest {
protected:
    void SetUp() override {
        DeviceManagerTest::SetUp();
        // From here UpdateProtocol(3) builds a RecordingDevice. The previous factory is kept and
        // put back after the base TearDown has deleted the manager and its device.
        m_previous = CDeviceManager::SetCANCommDeviceFactory(&MakeRecordingDevice);
        g_events.clear();
    }
    void TearDown() override {
        DeviceManagerTest::TearDown();
        CDeviceManager::SetCANCommDeviceFactory(m_previous);
    }
    CDeviceManager::CommDeviceFactory m_previous = nullptr;
};

// Switching to protocol 3 hands the serial device's open port over to the new device: same handle,
// still open, 38400 baud, with the time-outs listed below. The exchange after it shows the port
// still carries traffic.
TEST_F(CANHandOverTest, UpdateProtocol3KeepsTheOpenPort) {
    m_manager->InitialDevice();
    CCommunicationDevice* old = m_manager->GetCommunicationDevice();
    CSerialPort* handle = old->GetHandle();
    ASSERT_NE(handle, nullptr);

    m_manager->UpdateProtocol(3);
    CCommunicationDevice* device = m_manager->GetCommunicationDevice();
    ASSERT_NE(dynamic_cast<RecordingDevice*>(device), nullptr);
    EXPECT_EQ(device->GetHandle(), handle);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_EQ(handle->GetBaudRate(), DWORD(38400));
    const CommTimeouts t = handle->GetTimeouts();
    EXPECT_EQ((std::vector<DWORD>{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                                  t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant}),
              (std::vector<DWORD>{1, 1, 10, 1, 10}));

    // The port still carries traffic: the device code exchange over the taken-over handle.
    CByteArray command;
    for (uint8_t b : kDeviceCodeRequest) command.Add(b);
    Bytes answer(13);
    EXPECT_EQ(m_manager->ReadData(command, answer.data(), 13), 13);
    EXPECT_EQ(answer, kModelCodeAnswer);
    EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>{kDeviceCodeRequest});
}

// Every way of replacing or dropping the protocol-3 device stops it before deleting it, and
// deletes it exactly once. Each pass fetches the manager again because the last case deletes it.
// For the earlier cases GetInstance returns the same singleton.
TEST_F(CANHandOverTest, DevicesAreStoppedBeforeTheyAreDeleted) {
    const struct {
        const char* name;
        void (*replace)(CDeviceManager*);
    } cases[] = {
        {"DeInitializeDevice", [](CDeviceManager* m) { m->DeInitializeDevice(); }},
        {"InitialDevice", [](CDeviceManager* m) { m->InitialDevice(); }},
        {"UpdateProtocol(2)", [](CDeviceManager* m) { m->UpdateProtocol(2); }},
        {"UpdateProtocol(3)", [](CDeviceManager* m) { m->UpdateProtocol(3); }},
        {"manager deleted", [](CDeviceManager* m) { delete m; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_manager = CDeviceManager::GetInstance();
        m_manager->SetPortNo(CString::FromUtf8(m_sim->DevicePath()));
        m_manager->InitialDevice();
        m_manager->UpdateProtocol(3);
        g_events.clear();
        c.replace(m_manager);
        ASSERT_FALSE(g_events.empty());
        EXPECT_EQ(g_events.front(), "stopped");
        EXPECT_EQ(g_events.back(), "deleted");
        EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "deleted"), 1);
    }
}

// Protocol values 0, 4 and -1 leave the device, its handle and its 38400 baud as they were, and
// the device still answers an inquiry.
TEST_F(DeviceManagerTest, UpdateProtocolWithOtherValuesChangesNothing) {
    m_manager->InitialDevice();
    CCommunicationDevice* device = m_manager->GetCommunicationDevice();
    CSerialPort* handle = device->GetHandle();
    for (int protocol : {0, 4, -1}) {
        m_manager->UpdateProtocol(protocol);
        EXPECT_EQ(m_manager->GetCommunicationDevice(), device) << protocol;
        EXPECT_EQ(device->GetHandle(), handle) << protocol;
        EXPECT_EQ(handle->GetBaudRate(), DWORD(38400)) << protocol;
    }
    Bytes answer;
    EXPECT_EQ(Exchange(kInquiry, answer, 4), 4);
}

// Protocol 1 keeps the same serial device and moves its port to 9600 baud. Protocol 2 replaces it
// with a framed device at 19200 baud.
TEST_F(DeviceManagerTest, UpdateProtocolSetsEachProtocolsDeviceAndRate) {
    m_manager->InitialDevice();
    CCommunicationDevice* initial = m_manager->GetCommunicationDevice();
    EXPECT_NE(dynamic_cast<CSerialCommDevice*>(initial), nullptr);

    m_manager->UpdateProtocol(1);
    EXPECT_EQ(m_manager->GetCommunicationDevice(), initial);
    ASSERT_TRUE(initial->IsOpen());
    EXPECT_EQ(initial->GetHandle()->GetBaudRate(), DWORD(9600));

    m_manager->UpdateProtocol(2);
    CCommunicationDevice* framed = m_manager->GetCommunicationDevice();
    EXPECT_NE(dynamic_cast<CFramedCommDevice*>(framed), nullptr);
    ASSERT_TRUE(framed->IsOpen());
    EXPECT_EQ(framed->GetHandle()->GetBaudRate(), DWORD(19200));
}

TEST_F(DeviceManagerTest, FramedDeviceExchanges) {
    // The ECU reports protocol 'K' for the framed tests.
    Serve('K');
    m_manager->InitialDevice();
    m_manager->UpdateProtocol(2);
    Bytes answer;
    EXPECT_EQ(Exchange(kFramedIdentification, answer, 40), 10);
    EXPECT_EQ(answer, kFramedAnswer);

    // A caller buffer smaller than the answer gets what fits, and its own size back.
    EXPECT_EQ(Exchange(kFramedIdentification, answer, 6), 6);
    EXPECT_EQ(answer, Bytes(kFramedAnswer.begin(), kFramedAnswer.begin() + 6));

    // The ECU's refusal (00 00) ends the exchange at once: it comes back as it is, and the
    // request is not sent again.
    const Bytes refused{0x70, 0x05, 0x72, 0x00, 0x19};
    m_sim->ClearRequests();
    EXPECT_EQ(Exchange(refused, answer, 40), 2);
    EXPECT_EQ(answer, (Bytes{0x00, 0x00}));
    EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>{refused});
    const std::vector<std::string> entries = Entries();
    // The refusal is logged once as a text entry, with no retry entries.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), std::string("Text:     ") + kColumnsNone + "Request refused"), 1);
}

// Both serial-line devices wait as long as the session's answer window says: an answer
// 400 ms late, far beyond the library's own windows, comes within one attempt.
TEST_F(DeviceManagerTest, AnswerWindowsComeFromTheSession) {
    const struct {
        const char* name;
        char protocol;
        Bytes request;
        Bytes expected;
    } cases[] = {
        {"serial line", 'C', kInquiry, {0x01, 0x55, 0x43, 0x04}},
        {"length-framed header", 'K', kFramedIdentification, kFramedAnswer},
    };
    // Windows of 10000 ms against an answer held back 400 ms. With one write attempt allowed,
    // success can only come from the first attempt. The Late fault triggers on the inquiry for 'C'
    // and on requests for 'K', because the framed request is not the inquiry.
    testsupport::AnswerWindows windows(10000, 10000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.protocol);
        m_manager->InitialDevice();
        if (c.protocol == 'K') m_manager->UpdateProtocol(2);
        m_manager->GetCommunicationDevice()->SetWriteAttemptLimit(1);
        m_sim->AddFault(MakeFault(FaultKind::Late, c.protocol == 'C', 0, 400));
        Bytes answer;
        EXPECT_EQ(Exchange(c.request, answer, 40), static_cast<int>(c.expected.size()));
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>{c.request});
    }
}

// The stray bytes AA 04 reach the device ahead of the answer, and they end in 04 just as the
// answer does. The device still returns exactly 01 55 43 04.
TEST_F(DeviceManagerTest, SerialDeviceRealignsAnAnswerBehindStrayBytes) {
    m_manager->InitialDevice();
    Fault garbage = MakeFault(FaultKind::Garbage, true, 1);
    garbage.garbage = {0xAA, 0x04};
    m_sim->AddFault(garbage);
    Bytes answer;
    EXPECT_EQ(Exchange(kInquiry, answer, 4), 4);
    EXPECT_EQ(answer, (Bytes{0x01, 0x55, 0x43, 0x04}));
}

// Each silent read lasts as long as the port's read time-outs say (13 ms for three bytes
// as the device sets them; the first case stretches them so that a busy machine stays
// within five). The rest of the second answer is held back until the read is over.
TEST_F(DeviceManagerTest, ReadPortWaitsFiveSilentReadsForTheRestOfAnAnswer) {
    m_manager->InitialDevice();
    CCommunicationDevice* device = m_manager->GetCommunicationDevice();
    const struct {
        const char* name;
        DWORD silentReadMs;
        unsigned gapMs;
        Bytes expected;
    } cases[] = {
        {"within five silent reads", 1000, 15, {0x01, 0x55, 0x43, 0x04}},
        {"beyond them: the first part alone", 0, 60000, {0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the device's own time-outs, so the second case does not inherit the first
        // case's stretched reads.
        device->SetTimeouts();
        if (c.silentReadMs) StretchSilentReads(device, c.silentReadMs);
        Fault cut = MakeFault(FaultKind::Cut, true, 1, c.gapMs);
        cut.cutAt = 1;
        m_sim->AddFault(cut);
        Send(kInquiry);
        Bytes answer(4);
        int nLength = 4;
        // Reads at most nLength bytes and returns how many it got.
        const int got = device->ReadPort(answer.data(), &nLength, testsupport::kEventBound.count());
        ASSERT_GT(got, 0);
        answer.resize(static_cast<size_t>(got));
        EXPECT_EQ(answer, c.expected);
    }
}

// On an idle line ClearReadBuffer logs nothing. Once the simulator has sent the device code
// answer, ClearReadBuffer reads it, logs it as received and leaves the port empty, so a ReadPort
// with no wait returns -1.
TEST_F(DeviceManagerTest, ClearReadBufferDrainsThePort) {
    m_manager->InitialDevice();
    CCommunicationDevice* device = m_manager->GetCommunicationDevice();
    m_manager->ClearReadBuffer();   // idle: one empty read cycle
    EXPECT_TRUE(Entries().empty());

    Send(kDeviceCodeRequest);
    ASSERT_TRUE(m_sim->WaitForSent(1, testsupport::kEventBound.count()));
    m_manager->ClearReadBuffer();
    EXPECT_EQ(Entries().back(), std::string("Received: ") + kColumnsNone +
                                    " 0x1 0x7 0xB0 0x6 0x12 0x34 0x56 0x78 0x0 0x0 0x0 0xB9 0x4");
    unsigned char rest[16];
    int nLength = 16;
    EXPECT_EQ(device->ReadPort(rest, &nLength, 0), -1);
}

// The cancel signal is consumed by the check that sees it: the first check after
// CancelCommunication is true and the next one is false.
TEST_F(DeviceManagerTest, CancelSignalIsTakenOnce) {
    EXPECT_FALSE(CDeviceManager::IsCommunicationCanceled(0));
    EXPECT_TRUE(CDeviceManager::CancelCommunication());
    EXPECT_TRUE(CDeviceManager::IsCommunicationCanceled(0));
    EXPECT_FALSE(CDeviceManager::IsCommunicationCanceled(0));
}

// Another thread cancels after 20 ms. The wait of up to 5000 ms ends on that signal and consumes
// it, so a later check finds nothing.
TEST_F(DeviceManagerTest, CancelFromAnotherThreadEndsAWait) {
    std::thread host([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        CDeviceManager::CancelCommunication();
    });
    EXPECT_TRUE(CDeviceManager::IsCommunicationCanceled(5000));
    host.join();
    EXPECT_FALSE(CDeviceManager::IsCommunicationCanceled(0));
}

// After the line hangs up the exchange fails, and the serial layer reports the port gone. A
// further SendData makes five write calls, each logged as a failure text followed by an empty Sent
// line: 10 new entries.
TEST_F(DeviceManagerTest, LineThatHangsUpFailsReadsAndLogsEachWriteAttempt) {
    m_manager->InitialDevice();
    m_manager->GetCommunicationDevice()->SetWriteAttemptLimit(1);
    m_sim->AddFault(MakeFault(FaultKind::HangUp, true, 1));
    Bytes answer;
    EXPECT_EQ(Exchange(kInquiry, answer, 4), -1);
    EXPECT_EQ(CSerialPort::GetLastError(), SERIAL_ERROR_PORT_GONE);

    const size_t before = Entries().size();
    CCommunicationDevice* device = m_manager->GetCommunicationDevice();
    EXPECT_EQ(device->SendData(static_cast<int>(kInquiry.size()), kInquiry.data()), -1);
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), before + 10);
    for (size_t i = before; i < entries.size(); i += 2) {
        EXPECT_EQ(entries[i], std::string("Text:     ") + kColumnsNone + "WriteFile failed RetValue: 0, LastErrorCode: 5");
        EXPECT_EQ(entries[i + 1], std::string("Sent:     ") + kColumnsNone);
    }
}

// While the guard is alive, the holder's own exchange goes through, but another thread's ReadData
// blocks for at least 150 ms. Leaving the scope releases the lock, and that exchange completes
// before join.
TEST_F(DeviceManagerTest, ExchangeLockIsHeldByTheGuard) {
    m_manager->InitialDevice();
    std::atomic<bool> exchanged{false};
    std::thread other;
    {
        CDeviceManager::CExchangeLock guard(m_manager);
        Bytes answer;
        EXPECT_EQ(Exchange(kInquiry, answer, 4), 4);   // the holder may exchange
        other = std::thread([&] {
            CByteArray command;
            for (uint8_t b : kInquiry) command.Add(b);
            unsigned char buffer[4];
            m_manager->ReadData(command, buffer, 4);
            exchanged = true;
        });
        EXPECT_FALSE(testsupport::WaitUntil([&] { return exchanged.load(); }, std::chrono::milliseconds(150)));
    }
    other.join();
    EXPECT_TRUE(exchanged);
}

// True when the line, full a moment ago, takes bytes again within 100 ms.
bool LineGetsRoom(int fd) {
    // Polls up to 100 ms for the descriptor to become writable.
    pollfd p{fd, POLLOUT, 0};
    return poll(&p, 1, 100) > 0 && (p.revents & POLLOUT);
}

TEST(DeviceWriteTest, WriteThatCompletesOnItsFifthCallSucceeds) {
    TempBaseFolder folder;
    PinnedTime time;
    // The manager opens the link's client side, so bytes written by the device pile up until
    // link.Read drains them.
    ecusim::PtyLink link;   // nobody reads this line until the test makes room
    CDeviceManager* manager = CDeviceManager::GetInstance();
    manager->SetPortNo(CString::FromUtf8(link.ClientPath()));
    manager->InitialDevice();
    CCommunicationDevice* device = manager->GetCommunicationDevice();
    ASSERT_TRUE(device->IsOpen());

    // Fill the line until it takes nothing more: the terminal moves bytes on between its
    // buffers for a while, so it is full once no room shows up for a good while.
    const int fd = device->GetHandle()->GetFd();
    const Bytes filler(4096, 0x55);
    // Writes 4096-byte blocks until a write takes nothing, and repeats until no room appears
    // within 100 ms.
    do {
        while (write(fd, filler.data(), filler.size()) > 0) {
        }
    } while (LineGetsRoom(fd));

    // Each call may wait 700 ms + 1 ms per byte (the port's constant stretched from 10 ms,
    // so that a busy machine still makes room while the fifth call waits): four calls
    // find the line full, then the test makes room and the fifth call writes the block.
    CommTimeouts stretched = device->GetHandle()->GetTimeouts();
    stretched.WriteTotalTimeoutConstant = 700;
    ASSERT_TRUE(device->GetHandle()->SetTimeouts(stretched));
    const Bytes block(500, 0xA5);
    std::atomic<int> result{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        result = device->SendData(static_cast<int>(block.size()), block.data());
        done = true;
    });
    auto failures = [&] {
        const std::vector<std::string> entries = LogEntries(folder.LogFile());
        return std::count_if(entries.begin(), entries.end(),
                             [](const std::string& e) { return e.find("WriteFile failed") != std::string::npos; });
    };
    // Once four failed write calls are logged (or the writer has finished), the line is drained
    // repeatedly until the fifth call completes.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return failures() >= 4 || done; }));
    uint8_t sink[4096];
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        while (link.Read(sink, sizeof sink) > 0) {
        }
        return done.load();
    }));
    writer.join();

    // All 500 bytes went out, with exactly four failed calls before them. The last log entry holds
    // the 92-byte tail (500 = 204 + 204 + 92).
    EXPECT_EQ(result, 500);
    EXPECT_EQ(failures(), 4);
    const std::vector<std::string> entries = LogEntries(folder.LogFile());
    ASSERT_GE(entries.size(), 2u);
    // The block that went out, 204 + 204 + 92 bytes, is the log's last word.
    std::string groups;
    for (int i = 0; i < 92; ++i) groups += " 0xA5";
    EXPECT_EQ(entries.back(), "Sent:     " + std::string(kColumnsNone) + groups);
    EXPECT_EQ(entries[entries.size() - 5], "Text:     " + std::string(kColumnsNone) +
                                               "WriteFile failed RetValue: 1, LastErrorCode: 0");
    // There is no fixture here, so the test deletes the manager it created itself.
    delete manager;
}

}  // namespace
