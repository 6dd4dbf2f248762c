// The ECU of the CAN protocol family. Every frame on the line is 13 bytes:
//   0x01 | identifier high, low | 8 payload bytes | XOR of bytes 1..10 | 0x04
//
// Requests: the device-code request (identifier 0x7C0, command byte 1) is answered on
// 0x7B0 with the scenario's identification codes (payload: category, modelUpper,
// modelLower, typeUpper, typeLower); the scenario's answer table comes first and serves
// every other request.
//
// Unasked traffic, controlled while the simulator runs (thread-safe):
//   - periodic broadcasts: a set of frames sent together every period;
//   - a stream: numbered frames (sequence number in payload bytes 0..3, big-endian) sent
//     as fast as the line takes them, optionally starting in the middle of a frame;
//   - injected bytes, sent as they are, e.g. to start the line in the middle of a frame.
// Pausing holds back the broadcasts and the stream (injected bytes still go); resuming
// continues where they stopped.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

#include "sim/ScriptedEcu.h"

namespace ecusim {

class CanEcu : public ScriptedEcu {
public:
    static constexpr size_t kFrameSize = 13;
    static constexpr uint16_t kDeviceCodeRequestId = 0x7C0;
    static constexpr uint16_t kModelCodeResponseId = 0x7B0;

    // A frame with the markers and the checksum.
    static Bytes MakeFrame(uint16_t id, const std::array<uint8_t, 8>& payload);
    // The frame of a stream's sequence number.
    static Bytes StreamFrame(uint16_t id, uint32_t sequence);

    explicit CanEcu(const Scenario& scenario);

    Bytes Answer(const Bytes& request) override;
    std::vector<Bytes> Broadcasts(std::chrono::steady_clock::time_point now) override;

    // Sends frames together every periodMs (0 or no frames: none).
    void SetBroadcasts(std::vector<Bytes> frames, unsigned periodMs);
    // Streams count frames on id, numbered from 0; the first one starts at byte
    // startOffset. Replaces a stream in progress.
    void StartStream(uint16_t id, uint32_t count, size_t startOffset = 0);
    // Frames of the stream handed to the line so far.
    uint32_t StreamFramesSent() const;
    bool StreamDone() const;
    void Inject(const Bytes& bytes);
    void Pause();
    void Resume();

private:
    Bytes DeviceCodeAnswer() const;

    mutable std::mutex m_mutex;
    std::vector<Bytes> m_broadcasts;
    std::chrono::milliseconds m_period{0};
    std::chrono::steady_clock::time_point m_nextBroadcast{};
    uint16_t m_streamId = 0;
    uint32_t m_streamCount = 0;
    uint32_t m_streamNext = 0;
    size_t m_streamOffset = 0;
    std::deque<Bytes> m_injected;
    bool m_bPaused = false;
};

}  // namespace ecusim
