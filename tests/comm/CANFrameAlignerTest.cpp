// Cutting the port's bytes into frames, however the reads split them.
#include <gtest/gtest.h>

#include <cstring>

#include "support/CANTestSupport.h"
#include "comm/CANFrameAligner.h"

using namespace cantest;

namespace {

// Feeds the stream to one aligner in reads of at most readSize bytes, taking every whole frame
// before each read, and returns the frames in order.
std::vector<Frame> Cut(const Frame& stream, size_t readSize) {
    CCANFrameAligner aligner;
    std::vector<Frame> out;
    BYTE frame[CCANFrameAligner::FRAME_SIZE];
    for (size_t pos = 0; pos < stream.size();) {
        while (aligner.TakeFrame(frame)) out.emplace_back(frame, frame + CCANFrameAligner::FRAME_SIZE);
        // Each read is capped by the bytes left and by FreeSpace, so nothing is written past the
        // buffer; the frames taken just before make room.
        const size_t n = std::min({readSize, stream.size() - pos, size_t(aligner.FreeSpace())});
        std::memcpy(aligner.WritePosition(), stream.data() + pos, n);
        aligner.Commit(static_cast<int>(n));
        pos += n;
    }
    while (aligner.TakeFrame(frame)) out.emplace_back(frame, frame + CCANFrameAligner::FRAME_SIZE);
    return out;
}

struct CutCase {
    const char* name;
    Frame stream;
    std::vector<Frame> frames;
};

class CANFrameAlignerTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CANFrameAlignerTest, SameFramesForAnyReadSize) {
    const CutCase& c = GetParam();
    // Reads of 1 and 5 split frames, and 13 matches a frame while 14 slides across boundaries.
    // 4096 is limited only by the free space.
    for (size_t readSize : {size_t(1), size_t(5), size_t(13), size_t(14), size_t(4096)})
        EXPECT_EQ(Cut(c.stream, readSize), c.frames) << "reads of " << readSize;
}

// In the last case a frame one byte short stays in the buffer and is never returned.
INSTANTIATE_TEST_SUITE_P(
    Streams, CANFrameAlignerTest,
    ::testing::Values(CutCase{"WholeFrames", Concat({kStatus1A3, kDataList2C1}), {kStatus1A3, kDataList2C1}},
                      CutCase{"StartsFiveBytesIntoAFrame", Concat({Tail(kDataList2C1, 5), kStatus1A3, kDataList2C1}),
                              {kStatus1A3, kDataList2C1}},
                      CutCase{"MarkersInsideAPayload", Concat({Tail(kStatusMarkers, 10), kDataList2C1}), {kDataList2C1}},
                      CutCase{"NoiseWithoutEndMarkerCostsTheNextFrame",
                              Concat({Frame(5, 0xFF), kStatus1A3, kDataList2C1, kStatus1A3}), {kDataList2C1, kStatus1A3}},
                      CutCase{"IncompleteFrameStaysBuffered", Concat({kStatus1A3, Frame(kDataList2C1.begin(), kDataList2C1.end() - 1)}),
                              {kStatus1A3}}),
    [](const ::testing::TestParamInfo<CutCase>& param) { return std::string(param.param.name); });

// A long stream is read in big blocks: the buffer makes room for the next read as
// frames leave it.
TEST(CANFrameAlignerBufferTest, LongStreamPassesThroughInBlocks) {
    Frame stream;
    for (int i = 0; i < 2000; ++i) stream.insert(stream.end(), kDataList2C1.begin(), kDataList2C1.end());
    // Each read asks for a whole buffer, so later reads get room only as frames are taken.
    EXPECT_EQ(Cut(stream, CCANFrameAligner::BUFFER_SIZE), std::vector<Frame>(2000, kDataList2C1));
}

}  // namespace
