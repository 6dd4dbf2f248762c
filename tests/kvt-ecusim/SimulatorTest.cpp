// The simulator as a client sees it on a real pseudo-terminal: the protocol inquiry, each
// injected fault, request framing, silence without a client and no stale bytes for the
// next one; and the scenario file it reads.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "SimClient.h"
#include "platform/SerialPort.h"
#include "sim/Bytes.h"
#include "sim/Link.h"
#include "sim/Scenario.h"
#include "sim/ScriptedEcu.h"
#include "sim/Simulator.h"
#include "support/WaitUntil.h"

namespace {

using ecusim::Bytes;
using ecusim::Fault;
using ecusim::FaultKind;
using testsupport::kEventBound;

const Bytes kInquiry{0x01, 0x50, 0x54, 0x04};
const Bytes kRequest{0x01, 'C', 'A', '0', '0', '0', '0', '4', '3', 0x04};
const Bytes kAnswer{0x01, 'C', 'A', '0', '7', '1', '2', '3', '4', 0x04};

const char* const kScenario = R"(<EcuScenario name="sim">
  <Interface protocol="S"/>
  <Answers>
    <Answer request="01 'CA' ?? ??" reply="01 'CA0712' '34' 04"/>
    <Answer request="01 'CB'" reply=""/>
  </Answers>
</EcuScenario>)";

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_sim = std::make_unique<ecusim::Simulator>(ecusim::ParseScenario(kScenario));
        m_sim->Start();
        Connect();
    }
    void Connect() {
        m_port = simtest::OpenClientPort(*m_sim);
        ASSERT_NE(m_port, nullptr);
    }
    void Send(const Bytes& bytes) {
        DWORD n = 0;
        ASSERT_TRUE(m_port->Write(bytes.data(), DWORD(bytes.size()), &n));
        ASSERT_EQ(n, DWORD(bytes.size()));
    }
    // Everything that arrives until the line is quiet for the interval.
    Bytes Receive(DWORD max = 64) {
        Bytes got(max);
        DWORD n = 0;
        m_port->Read(got.data(), max, &n);
        got.resize(n);
        return got;
    }
    // What the simulator sent once it says pieces more went out, so a busy machine cannot
    // make the read end before the bytes are there.
    Bytes ReceiveSent(size_t pieces = 1) {
        m_sent += pieces;
        EXPECT_TRUE(m_sim->WaitForSent(m_sent, kEventBound.count())) << m_sent;
        return Receive();
    }

    std::unique_ptr<ecusim::Simulator> m_sim;
    std::unique_ptr<CSerialPort> m_port;
    size_t m_sent = 0;
};

TEST_F(SimulatorTest, AnswersTheProtocolInquiryWithTheScenarioCode) {
    for (char code : {'S', 'K', 'C', 'E'}) {
        m_sim->SetProtocolCode(code);
        Send(kInquiry);
        EXPECT_EQ(ReceiveSent(), (Bytes{0x01, 0x55, uint8_t(code), 0x04})) << code;
    }
    EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>(4, kInquiry));
}

TEST_F(SimulatorTest, AnswersFromTheScenarioTable) {
    Send(kRequest);
    EXPECT_EQ(ReceiveSent(), kAnswer);
    const Bytes silent{0x01, 'C', 'B', '0', '0', '0', '0', '0', '1', 0x04};
    Send(silent);
    EXPECT_TRUE(Receive().empty());
    EXPECT_EQ(m_sim->Requests(), (std::vector<Bytes>{kRequest, silent}));
}

TEST_F(SimulatorTest, FramesRequestsAcrossWritesAndDropsWhatStartsNone) {
    // The rest of the request goes only once the simulator has taken the first part, so
    // the two cannot arrive as one.
    const Bytes first{0x55, 0x04, kRequest[0], kRequest[1], kRequest[2], kRequest[3]};
    Send(first);
    ASSERT_TRUE(m_sim->WaitForInput(first.size(), kEventBound.count()));
    EXPECT_TRUE(m_sim->Requests().empty());
    Send(Bytes(kRequest.begin() + 4, kRequest.end()));
    EXPECT_EQ(ReceiveSent(), kAnswer);
    EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>{kRequest});
    EXPECT_EQ(m_sim->DroppedBytes(), (Bytes{0x55, 0x04}));
}

TEST_F(SimulatorTest, InjectsEachFault) {
    struct Case {
        const char* name;
        FaultKind kind;
        Bytes expected;
    };
    const Case cases[] = {
        {"none", FaultKind::NoAnswer, {}},
        {"garbage", FaultKind::Garbage, {0xAA, 0x04, 0x01, 'C', 'A', '0', '7', '1', '2', '3', '4', 0x04}},
        {"refuse", FaultKind::Refuse, {0x01, 0x15, 0x04}},
    };
    for (const Case& c : cases) {
        Fault fault;
        fault.kind = c.kind;
        fault.garbage = {0xAA, 0x04};
        m_sim->AddFault(fault);
        Send(kRequest);
        EXPECT_EQ(c.expected.empty() ? Receive() : ReceiveSent(), c.expected) << c.name;
        Send(kRequest);   // a fault with count 1 is used up
        EXPECT_EQ(ReceiveSent(), kAnswer) << c.name;
    }
}

// The delays are a minute long and nothing comes meanwhile; the test then lets what is
// held go, so the parts of a cut answer arrive apart whatever the machine's load.
TEST_F(SimulatorTest, LateAndCutAnswersAreHeldBackForTheirDelay) {
    Fault late;
    late.kind = FaultKind::Late;
    late.delayMs = 60000;
    m_sim->AddFault(late);
    Send(kRequest);
    ASSERT_TRUE(m_sim->WaitForRequests(1, kEventBound.count()));
    EXPECT_TRUE(Receive().empty());
    m_sim->SendHeldNow();
    EXPECT_EQ(ReceiveSent(), kAnswer);

    Fault cut;
    cut.kind = FaultKind::Cut;
    cut.cutAt = 3;
    cut.delayMs = 60000;
    m_sim->AddFault(cut);
    Send(kRequest);
    EXPECT_EQ(ReceiveSent(), Bytes(kAnswer.begin(), kAnswer.begin() + 3));
    m_sim->SendHeldNow();
    EXPECT_EQ(ReceiveSent(), Bytes(kAnswer.begin() + 3, kAnswer.end()));
}

TEST_F(SimulatorTest, FaultsSelectTheirRequests) {
    Fault onInquiry;
    onInquiry.on = ecusim::FaultTrigger::Inquiry;
    onInquiry.skip = 1;
    m_sim->AddFault(onInquiry);
    Send(kRequest);
    EXPECT_EQ(ReceiveSent(), kAnswer);        // not the inquiry
    Send(kInquiry);
    EXPECT_EQ(ReceiveSent().size(), 4u);       // let through by skip
    Send(kInquiry);
    EXPECT_TRUE(Receive().empty());        // the fault's turn

    Fault matching;
    matching.match = ecusim::BytePattern("01 'CB'");
    matching.kind = FaultKind::Refuse;
    m_sim->AddFault(matching);
    Send(kRequest);
    EXPECT_EQ(ReceiveSent(), kAnswer);
}

// Cleared faults, those of the scenario among them, act no more: a test's next run talks to
// the same ECU as it should be.
TEST_F(SimulatorTest, ClearedFaultsActNoMore) {
    Fault refuse;
    refuse.kind = FaultKind::Refuse;
    refuse.count = 0;
    m_sim->AddFault(refuse);
    Send(kRequest);
    EXPECT_EQ(ReceiveSent(), (Bytes{0x01, 0x15, 0x04}));
    m_sim->ClearFaults();
    Send(kRequest);
    EXPECT_EQ(ReceiveSent(), kAnswer);
}

TEST_F(SimulatorTest, HangUpMakesTheLineGo) {
    Fault hangUp;
    hangUp.kind = FaultKind::HangUp;
    m_sim->AddFault(hangUp);
    Send(kRequest);
    Bytes got(10);
    DWORD n = 0;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !m_port->Read(got.data(), 10, &n); }));
    EXPECT_EQ(CSerialPort::GetLastError(), SERIAL_ERROR_PORT_GONE);
}

TEST_F(SimulatorTest, NextClientGetsNoStaleBytes) {
    // An answer the client never read, and a late one still held when it closed.
    Send(kRequest);
    ASSERT_TRUE(m_sim->WaitForSent(1, kEventBound.count()));
    Fault late;
    late.kind = FaultKind::Late;
    late.delayMs = 60000;
    m_sim->AddFault(late);
    Send(kRequest);
    ASSERT_TRUE(m_sim->WaitForRequests(2, kEventBound.count()));
    m_port.reset();
    ASSERT_TRUE(m_sim->WaitForClientsLeft(1, kEventBound.count()));
    Connect();
    m_sim->SendHeldNow();
    EXPECT_TRUE(Receive().empty());
    Send(kInquiry);
    EXPECT_EQ(ReceiveSent(2), (Bytes{0x01, 0x55, 'S', 0x04}));
}

// A pseudo-terminal on which the simulator, once it has seen a client hang up, waits until
// the test lets it go on: a simulator that a busy machine slows down right there.
class SlowAfterHangUpLink : public ecusim::Link {
public:
    const std::string& ClientPath() const override { return m_pty.ClientPath(); }
    int Fd() const override { return m_pty.Fd(); }
    bool ClientPresent() override {
        const bool present = m_pty.ClientPresent();
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!present && m_bHold) {
            m_bHold = false;
            m_bSeen = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, kEventBound, [&] { return m_bReleased; });
        }
        return present;
    }
    void DropStale() override { m_pty.DropStale(); }
    void HangUp() override { m_pty.HangUp(); }

    void HoldAtNextHangUp() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bHold = true;
    }
    bool WaitHangUpSeen() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kEventBound, [&] { return m_bSeen; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bReleased = true;
        m_changed.notify_all();
    }

private:
    ecusim::PtyLink m_pty;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bHold = false;
    bool m_bSeen = false;
    bool m_bReleased = false;
};

// The next client opens the line and writes its request before the simulator has dealt
// with the last one leaving: the request is served, not thrown away with the old bytes.
TEST_F(SimulatorTest, RequestOfTheNextClientIsServedWhenTheHangUpIsSeenLate) {
    m_port.reset();
    auto link = std::make_unique<SlowAfterHangUpLink>();
    SlowAfterHangUpLink& slow = *link;
    m_sim = std::make_unique<ecusim::Simulator>(ecusim::ParseScenario(kScenario), std::move(link));
    m_sim->Start();
    Connect();
    Send(kInquiry);
    ASSERT_EQ(ReceiveSent(), (Bytes{0x01, 0x55, 'S', 0x04}));

    slow.HoldAtNextHangUp();
    m_port.reset();
    ASSERT_TRUE(slow.WaitHangUpSeen());
    Connect();
    Send(kRequest);
    slow.Release();

    EXPECT_EQ(ReceiveSent(), kAnswer);
    EXPECT_EQ(m_sim->Requests(), (std::vector<Bytes>{kInquiry, kRequest}));
}

TEST(ScenarioTest, SampleScenarioLoads) {
    const ecusim::Scenario s = ecusim::LoadScenario(KVTLL_SAMPLE_DIR "/sim/default.scenario");
    EXPECT_EQ(s.name, "default");
    EXPECT_EQ(s.protocolCode, 'C');
    EXPECT_FALSE(s.identification.empty());
    EXPECT_FALSE(s.answers.empty());
    EXPECT_EQ(s.history.size(), 1u);
    ASSERT_FALSE(s.history[0].children.empty());
    EXPECT_EQ(s.history[0].Get("code"), "1A327");
}

TEST(ScenarioTest, ReadsFaults) {
    const ecusim::Scenario s = ecusim::ParseScenario(R"(<EcuScenario><Faults>
        <Fault kind="cut" at="5" delay="40" match="01 07 ??" count="0"/>
        <Fault kind="garbage" on="inquiry" bytes="04 01" skip="2"/>
      </Faults></EcuScenario>)");
    ASSERT_EQ(s.faults.size(), 2u);
    EXPECT_EQ(s.faults[0].kind, FaultKind::Cut);
    EXPECT_EQ(s.faults[0].cutAt, 5u);
    EXPECT_EQ(s.faults[0].delayMs, 40u);
    EXPECT_EQ(s.faults[0].count, 0);
    EXPECT_TRUE(s.faults[0].match.Matches({0x01, 0x07, 0x99, 0x00}));
    EXPECT_FALSE(s.faults[0].match.Matches({0x01, 0x08, 0x99}));
    EXPECT_EQ(s.faults[1].on, ecusim::FaultTrigger::Inquiry);
    EXPECT_EQ(s.faults[1].garbage, (Bytes{0x04, 0x01}));
    EXPECT_EQ(s.faults[1].skip, 2);
}

TEST(ScenarioTest, RefusesWhatItCannotRead) {
    const char* bad[] = {
        "<NotAScenario/>",
        "<EcuScenario><Interface protocol='CS'/></EcuScenario>",
        "<EcuScenario><Faults><Fault kind='explode'/></Faults></EcuScenario>",
        "<EcuScenario><Faults><Fault kind='late' delay='-5'/></Faults></EcuScenario>",
        "<EcuScenario><Faults><Fault on='reply'/></Faults></EcuScenario>",
        "<EcuScenario><Answers><Answer request='01' reply='1FF'/></Answers></EcuScenario>",
        "<EcuScenario><Answers><Answer request='01' reply='01 ?\?'/></Answers></EcuScenario>",
        "<EcuScenario><Answers><Answer request='0G'/></Answers></EcuScenario>",
        "<EcuScenario>",
    };
    for (const char* xml : bad) EXPECT_THROW(ecusim::ParseScenario(xml), std::runtime_error) << xml;
    EXPECT_THROW(ecusim::LoadScenario("/nonexistent/none.scenario"), std::runtime_error);
}

TEST(BytesTest, HexTextBothWays) {
    EXPECT_EQ(ecusim::ParseHex("01 7 c0,FF 'PT'"), (Bytes{0x01, 0x07, 0xC0, 0xFF, 'P', 'T'}));
    EXPECT_EQ(ecusim::ParseHex(""), Bytes{});
    EXPECT_EQ(ecusim::ToHex({0x01, 0xAB, 0x00}), "01 AB 00");
    EXPECT_THROW(ecusim::ParseHex("'open"), std::invalid_argument);
}

TEST(FramingTest, EachFamilyFindsItsRequests) {
    const ecusim::Scenario none;
    const struct {
        ecusim::Framing framing;
        Bytes input;
        int length;
    } cases[] = {
        {ecusim::Framing::SerialLine, kRequest, 10},
        {ecusim::Framing::SerialLine, Bytes(kRequest.begin(), kRequest.begin() + 9), 0},
        {ecusim::Framing::SerialLine, {0x02}, -1},
        {ecusim::Framing::LengthFramed, {0x70, 0x05, 0x71, 0x00, 0x1A}, 5},
        {ecusim::Framing::LengthFramed, {0x70, 0x05, 0x71}, 0},
        {ecusim::Framing::LengthFramed, {0x70, 0x02}, -1},
        {ecusim::Framing::Can, {0x01, 0x07, 0xC0, 1, 0, 0, 0, 0, 0, 0, 0, 0xC6, 0x04}, 13},
        {ecusim::Framing::Can, {0x01, 0x07, 0xC0, 1, 0, 0, 0, 0, 0, 0, 0, 0xC6, 0x05}, -1},
    };
    for (const auto& c : cases) {
        ecusim::ScriptedEcu ecu(none, c.framing);
        EXPECT_EQ(ecu.FrameLength(c.input), c.length) << ecusim::ToHex(c.input);
    }
}

}  // namespace
