// The connection's CAN data handler on its own: the broadcast stores, the stale-frame
// timer, batch identifiers and link reports; and the periodic timer's stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/LogicalManager.h"
#include "protocols/can/CANDataHandler.h"
#include "platform/PeriodicTimer.h"
#include "support/CANModelSupport.h"
#include "support/TickCountLead.h"
#include "support/WaitUntil.h"

namespace {

using Bytes = std::vector<BYTE>;

// Copies a byte vector into a CByteArray element by element, so frames can be written as brace
// lists and passed to handler methods that take CByteArray.
CByteArray ToArray(const Bytes& bytes) {
    CByteArray array;
    for (BYTE b : bytes) array.Add(b);
    return array;
}

// Each frame is 13 bytes long. The tests read the first two back under 0x1A3 (a status frame) and
// 0x18F (a data-list frame), and use the third as 0x310, an identifier the stores refuse.
const Bytes kStatus1A3{0x01, 0x01, 0xA3, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x04};
const Bytes kValues18F{0x01, 0x01, 0x8F, 0x0C, 0xD0, 0x7A, 0x0F, 0xE7, 0x00, 0x00, 0x00, 0xC0, 0x04};
const Bytes kUnknown310{0x01, 0x03, 0x10, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x13, 0x04};

class CANDataHandlerStore : public ::testing::Test {
protected:
    // Loads the sample model before any frame is stored, because which identifiers the handler
    // keeps depends on the model it was given.
    void SetUp() override { m_handler.OnModelLoaded(m_model.get()); }

    // Fetches the stored status frame for an identifier. If none is stored, it records a non-fatal
    // failure, so a later comparison against an expected frame also shows up as failing.
    Bytes DTCFrame(WORD id) {
        CByteArray frame;
        EXPECT_TRUE(m_handler.GetDTCFrame(id, frame));
        return Bytes(frame.begin(), frame.end());
    }

    cantest::SampleModel m_model;
    CCANDataHandler m_handler;
};

// StoreAutoResponse returns 1 when it keeps a frame and 0 when it drops it. A frame cut to 5 bytes
// is dropped even though its identifier, 0x1A3, is known.
TEST_F(CANDataHandlerStore, KeepsTheFramesOfKnownIdentifiersOnly) {
    const struct {
        const char* name;
        Bytes frame;
        int kept;
    } cases[] = {{"DTC status", kStatus1A3, 1},
                 {"data-list values", kValues18F, 1},
                 {"unknown identifier", kUnknown310, 0},
                 {"short frame", Bytes(kStatus1A3.begin(), kStatus1A3.begin() + 5), 0}};
    for (const auto& c : cases) {
        CByteArray frame = ToArray(c.frame);
        EXPECT_EQ(m_handler.StoreAutoResponse(frame), c.kept) << c.name;
    }
    // Only the two known frames can be read back, each byte for byte. GetLastOtherFrameTick has
    // moved away from 0 once the frames above were stored.
    EXPECT_EQ(DTCFrame(0x1A3), kStatus1A3);
    CByteArray frame;
    ASSERT_TRUE(m_handler.GetDataListFrame(0x18F, frame));
    EXPECT_EQ(Bytes(frame.begin(), frame.end()), kValues18F);
    EXPECT_FALSE(m_handler.GetDataListFrame(0x310, frame));
    EXPECT_NE(m_handler.GetLastOtherFrameTick(), 0u);

    // ClearAutoResponses empties both the status store and the data-list store, so both getters
    // fail afterwards.
    m_handler.ClearAutoResponses();
    EXPECT_FALSE(m_handler.GetDTCFrame(0x1A3, frame));
    EXPECT_FALSE(m_handler.GetDataListFrame(0x18F, frame));
}

// ClearStaleDTCFrames keeps a fresh status frame. Once the frame is older than STALE_FRAME_AGE, it
// overwrites it with 13 zero bytes instead of removing it, because GetDTCFrame still succeeds.
// Data-list frames are not touched.
TEST_F(CANDataHandlerStore, StaleStatusFramesAreZeroedAndValuesAreNot) {
    CByteArray status = ToArray(kStatus1A3);
    CByteArray values = ToArray(kValues18F);
    m_handler.StoreAutoResponse(status);
    m_handler.StoreAutoResponse(values);
    m_handler.ClearStaleDTCFrames();
    EXPECT_EQ(DTCFrame(0x1A3), kStatus1A3) << "a fresh frame stays";
    // From here on, the stored frames are expected to count as more than STALE_FRAME_AGE old.
    const TickCountLead later(CCANDataHandler::STALE_FRAME_AGE + 1);
    m_handler.ClearStaleDTCFrames();
    EXPECT_EQ(DTCFrame(0x1A3), Bytes(13, 0));
    CByteArray frame;
    ASSERT_TRUE(m_handler.GetDataListFrame(0x18F, frame));
    EXPECT_EQ(Bytes(frame.begin(), frame.end()), kValues18F);
}

// A frame counts only once its broadcast has come: a value frame while its last broadcast
// is younger than the link-loss time, a status frame for a read when it came after the
// mark the read took.
TEST_F(CANDataHandlerStore, FramesCountOnlyWhenBroadcast) {
    CByteArray frame;
    EXPECT_FALSE(m_handler.GetDataListFrame(0x18F, frame));
    EXPECT_FALSE(m_handler.GetDTCFrame(0x1A3, frame));
    // With nothing stored, both getters fail, and WaitForDTCStatus with 0 as its second argument
    // returns false straight away.
    EXPECT_FALSE(m_handler.WaitForDTCStatus(m_handler.GetStoreMark(), 0));

    CByteArray values = ToArray(kValues18F);
    CByteArray status = ToArray(kStatus1A3);
    m_handler.StoreAutoResponse(status);
    // The mark is taken between two stores, so the first status frame counts as older than the
    // mark and only the repeat stored afterwards satisfies reads against it.
    const CCANDataHandler::StoreMark mark = m_handler.GetStoreMark();
    m_handler.StoreAutoResponse(values);
    EXPECT_FALSE(m_handler.WaitForDTCStatus(mark, 0)) << "the status came before the mark";
    EXPECT_FALSE(m_handler.GetDTCFrame(0x1A3, frame, mark));
    m_handler.StoreAutoResponse(status);
    EXPECT_TRUE(m_handler.WaitForDTCStatus(mark, 0)) << "one group of two has reported";
    EXPECT_TRUE(m_handler.GetDTCFrame(0x1A3, frame, mark));
    // 0x1A4 has not been stored at all, so a read against the mark fails for it.
    EXPECT_FALSE(m_handler.GetDTCFrame(0x1A4, frame, mark));

    ASSERT_TRUE(m_handler.GetDataListFrame(0x18F, frame));
    // A data-list frame can be read only while it is younger than BROADCAST_MAX_AGE. Storing the
    // same frame again renews it.
    const TickCountLead later(CCANDataHandler::BROADCAST_MAX_AGE + 1);
    EXPECT_FALSE(m_handler.GetDataListFrame(0x18F, frame)) << "older than the link-loss time";
    m_handler.StoreAutoResponse(values);
    EXPECT_TRUE(m_handler.GetDataListFrame(0x18F, frame));
}

// EnableTimer(1) starts a periodic clear. This test advances no tick count, yet it expects the
// status frame to be zeroed by the timer. EnableTimer(0) stops the timer again.
TEST_F(CANDataHandlerStore, TheTimerClearsWhileItRuns) {
    CByteArray status = ToArray(kStatus1A3);
    m_handler.StoreAutoResponse(status);
    m_handler.EnableTimer(1);
    EXPECT_TRUE(m_handler.IsTimerRunning());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return DTCFrame(0x1A3) == Bytes(13, 0); }));
    m_handler.EnableTimer(0);
    EXPECT_FALSE(m_handler.IsTimerRunning());
}

// After 0x1B5 is registered, both the answer on 0x1B5 and the refusal frame count as batch frames.
// Neither the unknown identifier nor an empty array counts.
TEST_F(CANDataHandlerStore, BatchIdentifiersByFrame) {
    m_handler.RegisterMessageQueueId(0x1B5);
    CByteArray answer = ToArray({0x01, 0x01, 0xB5, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xB4, 0x04});
    // The ECU refuses batch requests on the identification answer's identifier.
    CByteArray refusal = ToArray({0x01, 0x07, 0xB0, 0x7F, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x04});
    CByteArray other = ToArray(kUnknown310);
    CByteArray empty;
    EXPECT_EQ(m_handler.IsMessageQueueId(answer), 1);
    EXPECT_EQ(m_handler.IsMessageQueueId(refusal), 1);
    EXPECT_EQ(m_handler.IsMessageQueueId(other), 0);
    EXPECT_EQ(m_handler.IsMessageQueueId(empty), 0);
}

TEST(CANDataHandlerLink, LinkChangesReachTheManagersConnectionEvent) {
    // The vector is static because the callback is a capture-free lambda passed as a function
    // pointer. It is cleared first so every run starts empty.
    static std::vector<int> states;
    states.clear();
    CLogicalManager* manager = CLogicalManager::GetInstance();
    manager->SetConnectionEventCallBack([](int state, void*) { states.push_back(state); }, nullptr);
    CCANDataHandler handler;
    handler.SetConnected(1);
    EXPECT_EQ(handler.IsConnected(), 1);
    handler.SetConnected(0);
    EXPECT_EQ(handler.IsConnected(), 0);
    // The callback is removed before the check, so later tests do not push states into this
    // vector.
    manager->SetConnectionEventCallBack(nullptr, nullptr);
    EXPECT_EQ(states, (std::vector<int>{1, 0}));
    EXPECT_EQ(handler.ReestablishConnection(), 0) << "without a re-establishment the link stays lost";
}

// Each callback sleeps 150 ms, far longer than the 5 ms period, so Stop is called while a callback
// runs. Stop must return only after it finishes, and no new call may start in the 30 ms that
// follow.
TEST(PeriodicTimer, StopWaitsForARunningCallback) {
    struct State {
        std::atomic<int> entered{0};
        std::atomic<int> finished{0};
    } state;
    CPeriodicTimer timer(
        [](void* context) {
            auto* s = static_cast<State*>(context);
            ++s->entered;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            ++s->finished;
        },
        &state, 5);
    timer.Start();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return state.entered > 0; }));
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(state.finished.load(), state.entered.load()) << "no callback is still running";
    const int calls = state.entered;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(state.entered.load(), calls) << "and none starts after the stop";
}

// The same timer runs two rounds, so Stop must leave it able to Start again. Each round needs at
// least three further calls.
TEST(PeriodicTimer, RunsEveryPeriodUntilStoppedAndRestarts) {
    std::atomic<int> calls{0};
    CPeriodicTimer timer([](void* context) { ++*static_cast<std::atomic<int>*>(context); }, &calls, 10);
    for (int round = 0; round < 2; ++round) {
        const int before = calls;
        timer.Start();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return calls >= before + 3; })) << round;
        timer.Stop();
    }
}

}  // namespace
