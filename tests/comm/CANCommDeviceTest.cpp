// The CAN read thread against the simulator on a pseudo-terminal: realignment, routing
// before and after the link is up, single requests, and link-loss reports.
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SerialPort.h"
#include "support/CANTestSupport.h"
#include "support/SimFaults.h"
#include "support/TickCountLead.h"
#include "support/WaitUntil.h"

using namespace cantest;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = testsupport::kEventBound;

struct RealignCase {
    const char* name;
    Frame bytes;
    std::vector<Frame> expected;
};

class CANRealignTest : public CANDeviceTest, public ::testing::WithParamInterface<RealignCase> {};

// Whatever precedes them, the frames behind a frame boundary arrive whole, and nothing
// that is not a frame is offered. A known frame at the end shows the stream is through.
TEST_P(CANRealignTest, OffersOnlyWholeFramesOfTheStream) {
    m_device->SetConnected(1);
    const RealignCase& c = GetParam();
    Ecu().Inject(Concat({c.bytes, kStatus1A3}));
    ASSERT_TRUE(m_sink.WaitStored(c.expected.size() + 1, kWait));

    std::vector<Frame> expected = c.expected;
    expected.push_back(kStatus1A3);
    EXPECT_EQ(m_sink.Offered(), expected);
    EXPECT_EQ(m_sink.Stored(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CANRealignTest,
    ::testing::Values(
        RealignCase{"FiveBytesOfAFrameThenWholeFrames", Concat({Tail(kDataList2C1, 5), kStatus1A3, kDataList2C1}),
                    {kStatus1A3, kDataList2C1}},
        RealignCase{"NoiseEndingInAnEndMarker", Concat({{0xFF, 0x04}, kDataList2C1, kStatus1A3}),
                    {kDataList2C1, kStatus1A3}},
        RealignCase{"ThirteenBytesWithoutABoundaryAreDropped", Concat({Frame(13, 0xFF), kDataList2C1}), {kDataList2C1}},
        // No boundary in the first 13 bytes: they go, and with them the start of the
        // frame behind the noise.
        RealignCase{"NoiseWithoutEndMarkerCostsTheNextFrame", Concat({Frame(5, 0xFF), kStatus1A3, kDataList2C1}),
                    {kDataList2C1}},
        // The first marker pair lies in a payload; the frame it would start is not whole.
        RealignCase{"MarkersInsideAPayload", Concat({Tail(kStatusMarkers, 10), kDataList2C1}), {kDataList2C1}}),
    [](const ::testing::TestParamInfo<RealignCase>& param) { return std::string(param.param.name); });

TEST_F(CANDeviceTest, StreamThatStartsMidFrameIsRealigned) {
    // The simulator's numbered frames, anchored to the wire form.
    ASSERT_EQ(ecusim::CanEcu::StreamFrame(0x2C1, 0x01020304),
              (Frame{0x01, 0x02, 0xC1, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0xC7, 0x04}));
    m_device->SetConnected(1);
    constexpr uint32_t kCount = 200;
    Ecu().StartStream(0x2C1, kCount, 8);   // the first frame without its first 8 bytes
    ASSERT_TRUE(m_sink.WaitStored(kCount - 1, kWait));

    std::vector<Frame> expected;
    for (uint32_t i = 1; i < kCount; ++i) expected.push_back(ecusim::CanEcu::StreamFrame(0x2C1, i));
    EXPECT_EQ(m_sink.Offered(), expected);
}

// Before the link is up only a model-code answer that a request waits for is taken; other
// frames are kept and reach the sink once the link is up, in order and before newer data.
TEST_F(CANDeviceTest, BeforeTheLinkIsUpOnlyAWaitedModelCodeIsTakenAndTheRestIsKept) {
    Ecu().Inject(Concat({kStaleModelCode, kStatus1A3, kUnknown310, kDataList2C1}));
    ASSERT_TRUE(WaitRouted(4));

    Frame answer;
    ASSERT_EQ(Exchange(kDeviceCodeRequest, answer), CCANCommDevice::FRAME_SIZE);
    EXPECT_EQ(answer, kModelCodeAnswer);
    EXPECT_EQ(m_sim->Requests(), std::vector<ecusim::Bytes>{kDeviceCodeRequest});
    EXPECT_TRUE(m_sink.Offered().empty());

    m_device->SetConnected(1);
    Ecu().Inject(kStatusMarkers);
    ASSERT_TRUE(m_sink.WaitStored(3, kWait));
    EXPECT_EQ(m_sink.Offered(), (std::vector<Frame>{kStatus1A3, kUnknown310, kDataList2C1, kStatusMarkers}));
    EXPECT_EQ(m_sink.Links(), std::vector<int>{1});
}

// Newer frames that arrive while the kept ones are still being handed over queue up
// behind them.
TEST_F(CANDeviceTest, KeptFramesGoBeforeFramesThatArriveAfterTheLinkIsUp) {
    constexpr uint32_t kKept = 300;
    Ecu().StartStream(0x2C1, kKept);
    ASSERT_TRUE(WaitRouted(kKept));
    EXPECT_TRUE(m_sink.Offered().empty());

    m_device->SetConnected(1);
    Ecu().Inject(kStatus1A3);
    ASSERT_TRUE(m_sink.WaitStored(kKept + 1, kWait));
    const std::vector<Frame> stored = m_sink.Stored();
    for (uint32_t i = 0; i < kKept; ++i) ASSERT_EQ(stored[i], ecusim::CanEcu::StreamFrame(0x2C1, i)) << i;
    EXPECT_EQ(stored.back(), kStatus1A3);
}

TEST_F(CANDeviceTest, ReadDataCopiesAtMostTheAskedBytesAndReportsTheCount) {
    Frame answer;
    ASSERT_EQ(Exchange(kDeviceCodeRequest, answer, 8), 8);
    EXPECT_EQ(answer, Frame(kModelCodeAnswer.begin(), kModelCodeAnswer.begin() + 8));

    ASSERT_EQ(Exchange(kDeviceCodeRequest, answer, 20), CCANCommDevice::FRAME_SIZE);
    EXPECT_EQ(answer, kModelCodeAnswer);
}

TEST_F(CANDeviceTest, SilentDeviceGetsFiveWritesAndMinusOne) {
    Restart(SilentTiming());
    m_sim->AddFault(testsupport::SilentOn());

    Frame answer;
    EXPECT_EQ(Exchange(kDeviceCodeRequest, answer), -1);
    EXPECT_TRUE(m_sim->WaitForRequests(5, testsupport::kEventBound.count()));
    EXPECT_EQ(m_sim->Requests(), std::vector<ecusim::Bytes>(5, kDeviceCodeRequest));
    EXPECT_FALSE(m_device->IsExpectingResponse());
}

// Nothing was heard, so the silence rule cannot be what reports it: the port's failure
// tells it.
TEST_F(CANDeviceTest, VanishedPortReportsTheLinkDown) {
    m_device->SetConnected(1);
    m_sim.reset();
    ASSERT_TRUE(m_sink.WaitLink(0, kWait));

    Frame answer;
    EXPECT_EQ(Exchange(kDeviceCodeRequest, answer), -1);
}

// The host may stop communicating from its connection callback, which runs on the read
// thread.
TEST_F(CANDeviceTest, LinkReportCallbackMayStopTheReadThread) {
    m_device->EnableReadThread(0);
    m_sink.onLink = [this](int bConnected) {
        if (!bConnected) m_device->EnableReadThread(0);
    };
    m_device->EnableReadThread(1);
    m_device->SetConnected(1);
    Ecu().Inject(kStatus1A3);
    ASSERT_TRUE(m_sink.WaitStored(1, kWait));

    m_sim.reset();
    ASSERT_TRUE(m_sink.WaitLink(0, kWait));
    m_device->EnableReadThread(0);
    EXPECT_FALSE(m_device->IsReadThreadRunning());
    EXPECT_EQ(m_sink.Links(), (std::vector<int>{1, 0}));
    EXPECT_EQ(m_sink.Timers(), (std::vector<int>{1, 0, 1, 0}));
}

// Silence says the link is down only once the ECU was heard at all, and only after a
// second of it. The tick count is moved ahead instead of waiting the second out; the
// checks that nothing is reported watch a few of the read thread's silent passes.
TEST_F(CANDeviceTest, SilenceReportsTheLinkDownOnlyAfterFramesWereHeard) {
    const auto fewSilentReads = 3 * std::chrono::milliseconds(Timing{}.readTimeout);
    m_device->SetConnected(1);
    {
        const TickCountLead longSilence(CCANCommDevice::LINK_SILENCE_MS + 1);
        std::this_thread::sleep_for(fewSilentReads);
        EXPECT_EQ(m_sink.Links(), std::vector<int>{1}) << "nothing heard yet";
    }

    Ecu().Inject(kStatus1A3);
    ASSERT_TRUE(m_sink.WaitStored(1, kWait));
    std::this_thread::sleep_for(fewSilentReads);
    EXPECT_EQ(m_sink.Links(), std::vector<int>{1}) << "silent for less than a second";
    const TickCountLead longSilence(CCANCommDevice::LINK_SILENCE_MS + 1);
    EXPECT_TRUE(m_sink.WaitLink(0, kWait));
}

TEST_F(CANDeviceTest, ReadThreadRunsOnceAndTakesTheSinkTimerAlong) {
    m_device->EnableReadThread(1);
    EXPECT_TRUE(m_device->IsReadThreadRunning());
    m_device->EnableReadThread(0);
    EXPECT_FALSE(m_device->IsReadThreadRunning());
    m_device->EnableReadThread(0);
    EXPECT_EQ(m_sink.Timers(), (std::vector<int>{1, 0}));
}

TEST_F(CANDeviceTest, ConnectingSwitchesToTheReadTimeout) {
    EXPECT_EQ(m_device->GetReadTimeout(), static_cast<DWORD>(Timing{}.identificationTimeout));
    CLogicalManager::GetInstance()->SetReadTimeout(250);
    m_device->SetConnected(1);
    EXPECT_EQ(m_device->GetReadTimeout(), 250u);
}

// Reopened (as the re-establishment does) the port runs at 38400 baud with 1 ms time-outs,
// and frames keep flowing.
TEST_F(CANDeviceTest, ReopenedPortUsesTheProtocolRateAndShortTimeouts) {
    m_device->EnableReadThread(0);
    ASSERT_EQ(m_device->Open(), 0);
    const CSerialPort* port = m_device->GetHandle();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetBaudRate(), CCANCommDevice::PORT_RATE);
    const CommTimeouts t = port->GetTimeouts();
    EXPECT_EQ(t.ReadIntervalTimeout, 1u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 1u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 1u);

    m_device->EnableReadThread(1);
    m_device->SetConnected(1);
    Ecu().Inject(Concat({kStatus1A3, kDataList2C1}));
    ASSERT_TRUE(m_sink.WaitStored(2, kWait));
    EXPECT_EQ(m_sink.Stored(), (std::vector<Frame>{kStatus1A3, kDataList2C1}));
}

class CANDeviceLogTest : public CANDeviceTest {
protected:
    void SetUp() override {
        UseLog();
        Start(Timing{});
    }
};

// People compare debug logs line by line: every frame the read thread takes is one
// "Received:" line of 13 bytes, however many frames wait on the port together.
TEST_F(CANDeviceLogTest, EveryFrameOfABurstIsOneReceivedLine) {
    m_device->SetConnected(1);
    constexpr uint32_t kBurst = 20;
    Frame burst;
    std::vector<std::string> expected;
    for (uint32_t i = 0; i < kBurst; ++i) {
        const Frame frame = ecusim::CanEcu::StreamFrame(0x2C1, i);
        burst.insert(burst.end(), frame.begin(), frame.end());
        std::string line;
        for (const BYTE b : frame) {
            char group[6];
            std::snprintf(group, sizeof group, " 0x%X", b);
            line += group;
        }
        expected.push_back(line);
    }
    Ecu().Inject(burst);
    ASSERT_TRUE(m_sink.WaitStored(kBurst, kWait));

    std::vector<std::string> received;   // each line's bytes, after its columns
    std::istringstream log(LogText());
    for (std::string line; std::getline(log, line);)
        if (line.rfind("Received: ", 0) == 0) received.push_back(line.substr(line.rfind('|') + 1));
    EXPECT_EQ(received, expected);
}

TEST_F(CANDeviceTest, FrameRingHoldsTwentyFrames) {
    EXPECT_EQ(m_device->GetFrameRing().GetSlotCount(), CCANCommDevice::FRAME_RING_SLOTS);
    EXPECT_EQ(m_device->GetFrameRing().GetItem(0).GetSize(), CCANCommDevice::FRAME_SIZE);
}

}  // namespace
