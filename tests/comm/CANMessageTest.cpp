// One request of a batch taking its answer, and the frame ring.
#include <gtest/gtest.h>

#include "support/CANTestSupport.h"
#include "comm/CANMessage.h"
#include "comm/KVTQueue.h"

using namespace cantest;

namespace {

// Accepts a frame only when CCANCommDevice::FrameId reads identifier 0x1B5 from its bytes, and
// ignores the request. Going by the cases below, kPage0Answer and kPage1Answer pass it and
// kStatus1A3 does not.
int MatchIdentifier1B5(const CByteArray&, const CByteArray& frame) { return CCANCommDevice::FrameId(frame.GetData()) == 0x1B5; }

// One row of the offer test: whether a matcher is set, the frame offered to OnFrame, and the
// result expected from it (1 when taken, -1 when refused).
struct OfferCase {
    const char* name;
    bool withMatcher;
    Frame frame;
    int result;
};

class CANMessageOfferTest : public ::testing::TestWithParam<OfferCase> {};

TEST_P(CANMessageOfferTest, TakesOnlyWhatItsMatcherAccepts) {
    const OfferCase& c = GetParam();
    CCANMessage message;
    message.SetRequest(ToByteArray(kPage0Request));
    if (c.withMatcher) message.SetMatcher(&MatchIdentifier1B5);

    // A taken frame (result above 0) marks the message received and becomes its response. A
    // refused one leaves the response empty. In both cases the request stays as SetRequest left
    // it.
    EXPECT_EQ(message.OnFrame(ToByteArray(c.frame)), c.result);
    EXPECT_EQ(message.IsReceived(), c.result > 0 ? 1 : 0);
    CByteArray response;
    message.GetResponse(response);
    EXPECT_EQ(ToFrame(response), c.result > 0 ? c.frame : Frame());
    EXPECT_EQ(ToFrame(message.GetRequest()), kPage0Request);
}

// "Empty" offers a zero-length frame, which is refused. "NoMatcher" shows that without a matcher
// even a frame the matcher would take is refused. The last argument names each instance after its
// row.
INSTANTIATE_TEST_SUITE_P(Frames, CANMessageOfferTest,
                         ::testing::Values(OfferCase{"Matching", true, kPage1Answer, 1},
                                           OfferCase{"OtherIdentifier", true, kStatus1A3, -1},
                                           OfferCase{"Empty", true, {}, -1},
                                           OfferCase{"NoMatcher", false, kPage0Answer, -1}),
                         [](const ::testing::TestParamInfo<OfferCase>& param) { return std::string(param.param.name); });

// A message keeps listening after its first answer. The non-matching frame in between leaves the
// stored response alone, and the later matching frame overwrites it.
TEST(CANMessageTest, LaterMatchingFrameReplacesTheAnswer) {
    CCANMessage message;
    message.SetMatcher(&MatchIdentifier1B5);
    ASSERT_EQ(message.OnFrame(ToByteArray(kPage0Answer)), 1);
    ASSERT_EQ(message.OnFrame(ToByteArray(kStatus1A3)), -1);
    ASSERT_EQ(message.OnFrame(ToByteArray(kPage1Answer)), 1);
    CByteArray response;
    message.GetResponse(response);
    EXPECT_EQ(ToFrame(response), kPage1Answer);
}

TEST(KVTQueueTest, FramesGoIntoTheNextSlotAndWrap) {
    CKVTQueue ring;
    // Before Initialize the ring has no slots, so AddItem fails and does not signal the event.
    EXPECT_FALSE(ring.AddItem(kStatus1A3.data(), 13));
    EXPECT_FALSE(ring.GetEvent().IsSignalled());

    // Twenty zero-filled 13-byte slots with write index -1, so the first frame lands in slot 0.
    ring.Initialize(20, 13);
    EXPECT_EQ(ring.GetSlotCount(), 20);
    EXPECT_EQ(ring.GetWriteIndex(), -1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ToFrame(ring.GetItem(i)), Frame(13, 0)) << i;

    ASSERT_TRUE(ring.AddItem(kStatus1A3.data(), 13));
    EXPECT_EQ(ring.GetWriteIndex(), 0);
    EXPECT_TRUE(ring.GetEvent().IsSignalled());
    // Nineteen more frames fill slots 1 to 19. The twenty-first frame wraps to slot 0 and
    // overwrites the first, while slot 19 keeps its frame. Index 20 lies outside the ring and
    // gives an empty array.
    for (int i = 1; i < 20; ++i) ring.AddItem(kDataList2C1.data(), 13);
    EXPECT_EQ(ring.GetWriteIndex(), 19);
    ring.AddItem(kPage0Answer.data(), 13);
    EXPECT_EQ(ring.GetWriteIndex(), 0);
    EXPECT_EQ(ToFrame(ring.GetItem(0)), kPage0Answer);
    EXPECT_EQ(ToFrame(ring.GetItem(19)), kDataList2C1);
    EXPECT_TRUE(ring.GetItem(20).IsEmpty());
}

// Slot length is fixed by Initialize. A 15-byte frame keeps only its first 13 bytes, and a 4-byte
// frame is padded with 9 zero bytes.
TEST(KVTQueueTest, SlotsKeepTheirSize) {
    CKVTQueue ring;
    ring.Initialize(2, 13);
    const Frame longer = Concat({kStatus1A3, {0xAA, 0xBB}});
    ring.AddItem(longer.data(), static_cast<int>(longer.size()));
    EXPECT_EQ(ToFrame(ring.GetItem(0)), kStatus1A3);
    ring.AddItem(kDataList2C1.data(), 4);
    EXPECT_EQ(ToFrame(ring.GetItem(1)), Concat({Frame(kDataList2C1.begin(), kDataList2C1.begin() + 4), Frame(9, 0)}));
}

}  // namespace
