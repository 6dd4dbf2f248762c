// Realigning the CAN byte stream. Whatever noise comes first and however the bytes are
// split into reads: every frame handed out has both markers, and of a run of frames
// behind the noise (markers only where frames begin and end) every frame from the second
// on comes out, in order, as the last frames; without noise all of them do.
//
// Input: byte 0 chooses the read size (1..64), byte 1 the number of frames (0..7) built
// from the input's tail (11 bytes each); the rest in front is the noise.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "comm/CANFrameAligner.h"

namespace {

using Frame = std::vector<uint8_t>;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t chunk = data[0] % 64 + 1;
    const size_t wanted = data[1] % 8;
    data += 2;
    size -= 2;

    constexpr size_t kInner = CCANFrameAligner::FRAME_SIZE - 2;
    const size_t count = std::min(wanted, size / kInner);
    const size_t noise = size - count * kInner;
    std::vector<uint8_t> stream(data, data + noise);
    std::vector<Frame> frames;
    for (size_t k = 0; k < count; ++k) {
        Frame frame{CCANFrameAligner::FRAME_START};
        for (size_t i = 0; i < kInner; ++i) {
            const uint8_t b = data[noise + k * kInner + i];
            const bool marker = b == CCANFrameAligner::FRAME_START || b == CCANFrameAligner::FRAME_END;
            frame.push_back(marker ? uint8_t(b ^ 0x80) : b);
        }
        frame.push_back(CCANFrameAligner::FRAME_END);
        stream.insert(stream.end(), frame.begin(), frame.end());
        frames.push_back(std::move(frame));
    }

    CCANFrameAligner aligner;
    std::vector<Frame> out;
    uint8_t taken[CCANFrameAligner::FRAME_SIZE];
    auto takeAll = [&] {
        while (aligner.TakeFrame(taken)) {
            Check(taken[0] == CCANFrameAligner::FRAME_START && taken[12] == CCANFrameAligner::FRAME_END);
            out.emplace_back(taken, taken + CCANFrameAligner::FRAME_SIZE);
        }
        Check(aligner.Buffered() < CCANFrameAligner::FRAME_SIZE);
    };
    for (size_t pos = 0; pos < stream.size();) {
        takeAll();
        uint8_t* target = aligner.WritePosition();
        const size_t n = std::min({chunk, stream.size() - pos, size_t(aligner.FreeSpace())});
        Check(n > 0);
        std::memcpy(target, stream.data() + pos, n);
        aligner.Commit(static_cast<int>(n));
        pos += n;
    }
    takeAll();

    if (noise == 0) Check(out == frames);
    if (frames.size() >= 2) {
        Check(out.size() >= frames.size() - 1);
        Check(std::equal(frames.begin() + 1, frames.end(), out.end() - static_cast<long>(frames.size() - 1)));
    }
    return 0;
}
