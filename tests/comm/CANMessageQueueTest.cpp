// Request batches against the simulator: passes and pacing, answers in any order, the
// model-code batch before the link is up, attaching and detaching, and the log texts.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/CANTestSupport.h"
#include "support/SimFaults.h"
#include "comm/CANMessage.h"
#include "comm/CANMessageQueue.h"
#include "comm/Logger.h"

using namespace cantest;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The page answer of the error-number list: record identifier low nibble and low byte,
// then the page.
int MatchPage(const CByteArray& request, const CByteArray& frame) {
    return (request[8] & 0x0F) == (frame[1] & 0x0F) && request[7] == frame[2] && request[5] == frame[3];
}

int MatchModelCode(const CByteArray&, const CByteArray& frame) {
    return CCANCommDevice::FrameId(frame.GetData()) == CCANCommDevice::MODEL_CODE_RESPONSE_ID;
}

// Two page requests of record 0x1B5 in one batch.
struct PageBatch {
    explicit PageBatch(CCANCommDevice* device, const char16_t* name = u"Pages") : queue(name, device) {
        for (auto* message : {&page0, &page1}) message->SetMatcher(&MatchPage);
        page0.SetRequest(ToByteArray(kPage0Request));
        page1.SetRequest(ToByteArray(kPage1Request));
        queue.AddMessage(&page0);
        queue.AddMessage(&page1);
    }
    CCANMessage page0;
    CCANMessage page1;
    CCANMessageQueue queue;
};

ecusim::ScriptedAnswer Reply(const Frame& request, const Frame& reply) {
    return {ecusim::BytePattern(ecusim::ToHex(request)), reply};
}

// The ECU leaves both page requests unanswered.
const std::vector<ecusim::ScriptedAnswer> kSilentPages{Reply(kPage0Request, {}), Reply(kPage1Request, {})};

Frame Response(const CCANMessage& message) {
    CByteArray response;
    message.GetResponse(response);
    return ToFrame(response);
}

// " 0x1 0x7 0xC0 ...", as the log writes bytes.
std::string HexGroups(const Frame& frame) {
    std::string text;
    char group[8];
    for (BYTE b : frame) {
        std::snprintf(group, sizeof group, " 0x%X", b);
        text += group;
    }
    return text;
}

// A "Sent:" line of the log: its time of day in ms and its bytes.
struct SentLine {
    long ms;
    std::string bytes;
};

std::vector<SentLine> SentLines(const std::string& text) {
    // Label, |hh:mm:ss mmm| (space-padded), the 22-character screen column, the bytes.
    static const std::regex line(R"(Sent:     \|([ 0-9]{2}):([ 0-9]{2}):([ 0-9]{2}) ([ 0-9]{3})\|.{22}(.*))");
    std::vector<SentLine> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line)) continue;
        const long ms = ((std::stol(m[1]) * 60 + std::stol(m[2])) * 60 + std::stol(m[3])) * 1000 + std::stol(m[4]);
        lines.push_back({ms, m[5]});
    }
    return lines;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class CANBatchTest : public CANDeviceTest {
protected:
    void SetUp() override {}
};

TEST_F(CANBatchTest, UnansweredBatchIsSentOncePerPassPacedByTheRequestTimeout) {
    Timing timing = SilentTiming();
    timing.requestTimeout = 100;
    UseLog();
    Start(timing, kSilentPages);
    PageBatch batch(m_device);
    EXPECT_EQ(batch.queue.GetRetryCount(), 3);

    const auto start = Clock::now();
    batch.queue.SendAll();
    const auto sent = Clock::now();
    EXPECT_FALSE(batch.queue.WaitReceivedAll());

    const std::vector<ecusim::Bytes> six{kPage0Request, kPage1Request, kPage0Request,
                                         kPage1Request, kPage0Request, kPage1Request};
    EXPECT_TRUE(m_sim->WaitForRequests(6, testsupport::kEventBound.count()));
    EXPECT_EQ(m_sim->Requests(), six) << "dropped by the simulator: " << ecusim::ToHex(m_sim->DroppedBytes());
    // The writes as the device made them: the sent lines carry the time right after each.
    const std::vector<SentLine> lines = SentLines(m_log->Text());
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].bytes, HexGroups(six[i])) << i;
    // Millisecond ticks for the pacing and millisecond times in the log.
    constexpr int kTicks = 2;
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_GE(lines[i].ms - lines[i - 1].ms, 100 - kTicks) << "between transmission " << i << " and " << i + 1;
    // The wait ends one request time-out after the last transmission.
    EXPECT_GE(sent - start, 6 * 100ms - std::chrono::milliseconds(kTicks));
    EXPECT_FALSE(batch.page0.IsReceived());
    EXPECT_FALSE(batch.page1.IsReceived());

    // Nothing more goes out for the batch.
    EXPECT_FALSE(m_sim->WaitForRequests(7, 250));
    EXPECT_EQ(m_sim->Requests().size(), 6u);
}

TEST_F(CANBatchTest, AnswersInReverseOrderCompleteTheBatch) {
    // Page 0 is answered only together with page 1, after it; a frame of an identifier
    // that answers no batch comes in between.
    Start(Timing{}, {Reply(kPage0Request, {}), Reply(kPage1Request, Concat({kPage1Answer, kUnknown310, kPage0Answer}))});
    m_device->SetConnected(1);
    PageBatch batch(m_device);

    batch.queue.SendAll();
    ASSERT_TRUE(batch.queue.WaitReceivedAll());
    EXPECT_EQ(Response(batch.page0), kPage0Answer);
    EXPECT_EQ(Response(batch.page1), kPage1Answer);
    EXPECT_EQ(batch.queue.GetFramesReceived(), 2);
    // Complete: detached, and nothing more is sent for it.
    EXPECT_EQ(m_device->GetMessageQueue(), nullptr);
    EXPECT_FALSE(m_device->IsExpectingResponse());
    const std::vector<ecusim::Bytes> sent = m_sim->Requests();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(std::vector<ecusim::Bytes>(sent.begin(), sent.begin() + 2),
              (std::vector<ecusim::Bytes>{kPage0Request, kPage1Request}));
    EXPECT_FALSE(m_sim->WaitForRequests(sent.size() + 1, 300));
    EXPECT_EQ(m_sim->Requests().size(), sent.size());
    // The unknown frame was offered to the store, not to the batch.
    EXPECT_EQ(m_sink.Offered(), (std::vector<Frame>{kPage1Answer, kUnknown310, kPage0Answer}));
}

TEST_F(CANBatchTest, ModelCodeBatchIsAnsweredBeforeTheLinkIsUp) {
    Start(Timing{});
    CCANMessage request;
    request.SetRequest(ToByteArray(kDeviceCodeRequest));
    request.SetMatcher(&MatchModelCode);
    CCANMessageQueue queue(u"DeviceCode", m_device);
    queue.AddMessage(&request);

    queue.SendAll();
    ASSERT_TRUE(queue.WaitReceivedAll());
    EXPECT_EQ(Response(request), kModelCodeAnswer);
    EXPECT_EQ(m_sim->Requests(), std::vector<ecusim::Bytes>{kDeviceCodeRequest});
    EXPECT_TRUE(m_sink.Offered().empty());
}

// Page answers before the link is up are not model codes: they are kept for the store.
TEST_F(CANBatchTest, PageAnswersBeforeTheLinkIsUpAreKeptNotMatched) {
    Timing timing = SilentTiming();
    timing.retryCount = 1;
    Start(timing, {Reply(kPage0Request, kPage0Answer), Reply(kPage1Request, {})});
    {
        PageBatch batch(m_device);
        batch.queue.SendAll();
        EXPECT_FALSE(batch.queue.WaitReceivedAll());
        EXPECT_FALSE(batch.page0.IsReceived());
    }

    m_device->SetConnected(1);
    Ecu().Inject(kStatus1A3);
    ASSERT_TRUE(m_sink.WaitStored(1, testsupport::kEventBound));
    EXPECT_EQ(m_sink.Offered(), (std::vector<Frame>{kPage0Answer, kStatus1A3}));
}

// The passes alone would keep SendAll waiting for minutes.
TEST_F(CANBatchTest, StoppingTheReadThreadEndsTheWaitOfSendAll) {
    Timing timing = SilentTiming();
    timing.requestTimeout = 100;
    timing.retryCount = 10000;
    Start(timing, kSilentPages);
    PageBatch batch(m_device);
    std::thread stopper([&] {
        m_sim->WaitForRequests(1, testsupport::kEventBound.count());
        m_device->EnableReadThread(0);
    });
    EXPECT_TRUE(testsupport::ReturnsWithin(
        testsupport::kEventBound, [&] { batch.queue.SendAll(); }, [&] { batch.queue.EndWait(); }));
    stopper.join();
    EXPECT_FALSE(batch.queue.WaitReceivedAll());
}

TEST_F(CANBatchTest, SendAllWithoutReadThreadReturnsAtOnce) {
    Start(Timing{});
    m_device->EnableReadThread(0);
    PageBatch batch(m_device);
    EXPECT_TRUE(testsupport::ReturnsWithin(
        testsupport::kEventBound, [&] { batch.queue.SendAll(); }, [&] { batch.queue.EndWait(); }));
    EXPECT_TRUE(m_sim->Requests().empty());
}

// A request answered late goes out again in the next pass, and the answers to its
// transmissions that come after its batch has ended are not the answers of a later batch
// that asks the same of an ECU that no longer answers.
TEST_F(CANBatchTest, AnswersOwedToAnEndedBatchAreNotALaterBatchsAnswers) {
    Timing timing;
    timing.requestTimeout = 200;
    timing.responseTimeout = static_cast<int>(testsupport::kEventBound.count());
    Start(timing, {Reply(kPage0Request, kPage0Answer)});
    m_device->SetConnected(1);
    const auto pageMessage = [](CCANMessage& message) {
        message.SetMatcher(&MatchPage);
        message.SetRequest(ToByteArray(kPage0Request));
    };
    // The first transmission's answer is held back; the next pass's is answered at once.
    ecusim::Fault held;
    held.kind = ecusim::FaultKind::Late;
    held.match = ecusim::BytePattern(ecusim::ToHex(kPage0Request));
    held.delayMs = 600000;
    m_sim->AddFault(held);
    {
        CCANMessage page0;
        pageMessage(page0);
        CCANMessageQueue first(u"First", m_device);
        first.AddMessage(&page0);
        first.SendAll();
        ASSERT_TRUE(first.WaitReceivedAll());
    }

    m_sim->AddFault(testsupport::SilentOn(ecusim::BytePattern(ecusim::ToHex(kPage0Request))));
    CLogicalManager::GetInstance()->SetResponseTimeout(300);
    CCANMessage again;
    pageMessage(again);
    CCANMessageQueue second(u"Second", m_device);
    second.AddMessage(&again);
    second.SendAll();
    // The held answer arrives while the second batch still waits for its own.
    m_sim->SendHeldNow();
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const std::vector<Frame> offered = m_sink.Offered();
        return std::count(offered.begin(), offered.end(), kPage0Answer) >= 2;
    }));
    EXPECT_FALSE(second.WaitReceivedAll());
    EXPECT_FALSE(again.IsReceived());
}

// A batch that is not attached cannot detach the one that is; a new batch replaces an
// attached one and ends its wait.
TEST_F(CANBatchTest, OnlyTheAttachedBatchDetachesItself) {
    UseLog();
    Start(Timing{});
    {
        PageBatch first(m_device, u"First");
        {
            PageBatch stale(m_device, u"Stale");
            m_device->SetMessageQueue(&first.queue, nullptr);
            stale.queue.Reset();
            EXPECT_EQ(m_device->GetMessageQueue(), &first.queue);

            m_device->SetMessageQueue(&stale.queue, nullptr);
            EXPECT_EQ(m_device->GetMessageQueue(), &stale.queue);
            first.queue.Reset();
            EXPECT_EQ(m_device->GetMessageQueue(), &stale.queue);
        }
        EXPECT_EQ(m_device->GetMessageQueue(), nullptr);
    }

    const std::string text = LogText();
    const std::string tid = std::to_string(::gettid());
    EXPECT_EQ(Count(text, "Setting Message Queue " + tid + " - First\n"), 1u);
    EXPECT_EQ(Count(text, "trying to reset the message queue, currentQ: First, prevQ: Stale\n"), 1u);
    EXPECT_EQ(Count(text, "Setting MsgQ when already one exists\n"), 1u);
    EXPECT_EQ(Count(text, "trying to reset the message queue, currentQ: Stale, prevQ: First\n"), 1u);
    EXPECT_EQ(Count(text, "Resetting Message Queue " + tid + " - Stale\n"), 2u);
    EXPECT_EQ(Count(text, "Resetting Message Queue " + tid + " - NULL\n"), 1u);
}

TEST_F(CANBatchTest, LogShowsTheBatchAndTheRouting) {
    UseLog();
    Start(Timing{}, {Reply(kPage0Request, kPage0Answer), Reply(kPage1Request, kPage1Answer)});
    Ecu().Inject(kStatus1A3);
    ASSERT_TRUE(WaitRouted(1));
    m_device->SetConnected(1);
    ASSERT_TRUE(m_sink.WaitStored(1, testsupport::kEventBound));
    {
        PageBatch batch(m_device);
        batch.queue.SendAll();
        ASSERT_TRUE(batch.queue.WaitReceivedAll());
    }

    const std::string text = LogText();
    const std::string tid = std::to_string(::gettid());
    EXPECT_EQ(Count(text, "Pre cache Auto response data\n"), 1u);
    EXPECT_EQ(Count(text, "Dispatching Precache Auto response data( 0x1 0x1 0xA3 0x81 0x0 0x0 0x0 0x0 0x0 0x0 0x0 "
                          "0x23 0x4 )\n"),
              1u);
    EXPECT_EQ(Count(text, "Setting Message Queue " + tid + " - Pages\n"), 1u);
    EXPECT_EQ(Count(text, "Waiting in SendAll, Name: Pages\n"), 1u);
    EXPECT_EQ(Count(text, "After SendAll Wait, Name: Pages\n"), 1u);
    EXPECT_EQ(Count(text, "Non Auto response data store\n"), 2u);
    // Detached by the read thread on the last answer, then once more by the destructor.
    EXPECT_TRUE(std::regex_search(text, std::regex("Resetting Message Queue [0-9]+ - Pages\n")));
    EXPECT_EQ(Count(text, "Resetting Message Queue " + tid + " - NULL\n"), 1u);
}

TEST_F(CANBatchTest, SilentReadDataLogsEachRetry) {
    UseLog();
    Start(SilentTiming());
    m_sim->AddFault(testsupport::SilentOn());
    Frame answer;
    EXPECT_EQ(Exchange(kDeviceCodeRequest, answer), -1);

    const std::string text = LogText();
    EXPECT_EQ(Count(text, "Read Data Retry " + std::string(50, '.') + "\n"), 5u);
    for (int attempt = 2; attempt <= 5; ++attempt)
        EXPECT_TRUE(std::regex_search(text, std::regex("Read Data retry " + std::to_string(attempt) +
                                                       " Timout duration [0-9]+\n")))
            << attempt;
    EXPECT_EQ(Count(text, "Read Data Success"), 0u);
    EXPECT_EQ(Count(text, "Sent:"), 5u);
}

struct TimingCase {
    int retryConfigured;
    int retryUsed;
    int requestConfigured;
    DWORD requestUsed;
};

class CANBatchTimingTest : public CANDeviceTest, public ::testing::WithParamInterface<TimingCase> {
protected:
    void SetUp() override {}
};

// A retry count <= 0 becomes 3 (and is logged); a request time-out below the pacing
// window becomes the window.
TEST_P(CANBatchTimingTest, UnusableValuesAreReplaced) {
    const TimingCase& c = GetParam();
    Timing timing;
    timing.retryCount = c.retryConfigured;
    timing.requestTimeout = c.requestConfigured;
    UseLog();
    Start(timing);
    {
        CCANMessageQueue queue(u"Timing", m_device);
        EXPECT_EQ(queue.GetRetryCount(), c.retryUsed);
        EXPECT_EQ(queue.GetRequestTimeout(), c.requestUsed);
    }
    EXPECT_EQ(Count(LogText(), "CAN retry count <= 0, setting retry count to 3\n"), c.retryConfigured <= 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, CANBatchTimingTest,
                         ::testing::Values(TimingCase{0, 3, 5, 20}, TimingCase{-2, 3, 19, 20}, TimingCase{1, 1, 20, 20},
                                           TimingCase{5, 5, 95, 95}));

}  // namespace
