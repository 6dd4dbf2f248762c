#include "replay/CanFrames.h"

#include <set>

#include "sim/CanEcu.h"

namespace ecusim {

namespace {

struct CanFrame {
    int64_t timeMs;
    Bytes bytes;
    int exchange;
    uint16_t Id() const { return static_cast<uint16_t>(bytes[1] << 8 | bytes[2]); }
};

std::vector<CanFrame> AlignFrames(const std::vector<ReceivedBytes>& received) {
    constexpr size_t kSize = CanEcu::kFrameSize;
    std::vector<CanFrame> frames;
    Bytes pending;
    for (const ReceivedBytes& piece : received) {
        pending.insert(pending.end(), piece.bytes.begin(), piece.bytes.end());
        while (!pending.empty()) {
            if (pending[0] != 0x01) {
                pending.erase(pending.begin());
                continue;
            }
            if (pending.size() < kSize) break;
            if (pending[kSize - 1] == 0x04) {
                frames.push_back({piece.timeMs, Bytes(pending.begin(), pending.begin() + kSize), piece.exchange});
                pending.erase(pending.begin(), pending.begin() + kSize);
            } else {
                pending.erase(pending.begin());
            }
        }
    }
    return frames;
}

// Sorts with the broadcast identifiers known; unasked gets the identifiers of frames that
// came while no request waited, with how often they came so.
SortedCanFrames Sort(const std::vector<CanFrame>& frames, const std::set<uint16_t>& broadcastIds,
                     std::map<uint16_t, int>& unasked) {
    SortedCanFrames sorted;
    for (const CanFrame& frame : frames) {
        const bool waiting = frame.exchange >= 0 && !sorted.answers.count(frame.exchange);
        if (waiting && !broadcastIds.count(frame.Id())) {
            sorted.answers[frame.exchange] = frame.bytes;
            continue;
        }
        if (!waiting) ++unasked[frame.Id()];
        sorted.broadcasts.emplace_back(frame.timeMs, frame.bytes);
    }
    return sorted;
}

}  // namespace

SortedCanFrames SortCanFrames(const std::vector<ReceivedBytes>& received) {
    const std::vector<CanFrame> frames = AlignFrames(received);
    // First with none known: a frame that came while no request waited is one; then
    // again with those that came so more than once.
    std::map<uint16_t, int> unasked;
    Sort(frames, {}, unasked);
    std::set<uint16_t> broadcastIds;
    for (const auto& [id, count] : unasked)
        if (count >= 2) broadcastIds.insert(id);
    unasked.clear();
    return Sort(frames, broadcastIds, unasked);
}

}  // namespace ecusim
