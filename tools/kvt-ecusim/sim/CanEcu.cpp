#include "sim/CanEcu.h"

#include <algorithm>
#include <stdexcept>

namespace ecusim {

namespace {

// Stream frames handed over per turn: a few kilobytes, about what a terminal buffers.
constexpr uint32_t kStreamChunkFrames = 256;

uint8_t IdentificationByte(const Scenario& scenario, const char* name) {
    const auto it = scenario.identification.find(name);
    if (it == scenario.identification.end() || it->second.empty()) return 0;
    try {
        return static_cast<uint8_t>(std::stoul(it->second, nullptr, 16) & 0xFF);
    } catch (const std::logic_error&) {
        return 0;
    }
}

}  // namespace

namespace {

std::array<uint8_t, CanEcu::kFrameSize> BuildFrame(uint16_t id, const std::array<uint8_t, 8>& payload) {
    std::array<uint8_t, CanEcu::kFrameSize> frame{};
    frame[0] = 0x01;
    frame[1] = static_cast<uint8_t>(id >> 8);
    frame[2] = static_cast<uint8_t>(id & 0xFF);
    std::copy(payload.begin(), payload.end(), frame.begin() + 3);
    uint8_t check = 0;
    for (size_t i = 1; i <= 10; ++i) check ^= frame[i];
    frame[11] = check;
    frame[12] = 0x04;
    return frame;
}

std::array<uint8_t, 8> SequencePayload(uint32_t sequence) {
    return {static_cast<uint8_t>(sequence >> 24), static_cast<uint8_t>(sequence >> 16),
            static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence), 0, 0, 0, 0};
}

}  // namespace

Bytes CanEcu::MakeFrame(uint16_t id, const std::array<uint8_t, 8>& payload) {
    const auto frame = BuildFrame(id, payload);
    return Bytes(frame.begin(), frame.end());
}

Bytes CanEcu::StreamFrame(uint16_t id, uint32_t sequence) { return MakeFrame(id, SequencePayload(sequence)); }

CanEcu::CanEcu(const Scenario& scenario) : ScriptedEcu(scenario, Framing::Can) {}

Bytes CanEcu::DeviceCodeAnswer() const {
    const Scenario& s = GetScenario();
    return MakeFrame(kModelCodeResponseId,
                     {IdentificationByte(s, "category"), IdentificationByte(s, "modelUpper"),
                      IdentificationByte(s, "modelLower"), IdentificationByte(s, "typeUpper"),
                      IdentificationByte(s, "typeLower"), 0, 0, 0});
}

Bytes CanEcu::Answer(const Bytes& request) {
    Bytes reply;
    if (FindScriptedAnswer(request, reply)) return reply;
    const bool deviceCode = request.size() == kFrameSize && (request[1] << 8 | request[2]) == kDeviceCodeRequestId &&
                            request[3] == 0x01;
    return deviceCode ? DeviceCodeAnswer() : Bytes();
}

std::vector<Bytes> CanEcu::Broadcasts(std::chrono::steady_clock::time_point now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Bytes> out;
    while (!m_injected.empty()) {
        out.push_back(std::move(m_injected.front()));
        m_injected.pop_front();
    }
    if (m_bPaused) return out;

    if (m_period.count() > 0 && !m_broadcasts.empty() && now >= m_nextBroadcast) {
        Bytes all;
        for (const Bytes& frame : m_broadcasts) all.insert(all.end(), frame.begin(), frame.end());
        out.push_back(std::move(all));
        // A late turn does not bunch up the frames that were missed.
        m_nextBroadcast = std::max(m_nextBroadcast + m_period, now);
    }

    if (m_streamNext < m_streamCount) {
        const uint32_t end = std::min(m_streamCount, m_streamNext + kStreamChunkFrames);
        Bytes chunk;
        chunk.reserve(size_t(end - m_streamNext) * kFrameSize);
        for (; m_streamNext < end; ++m_streamNext) {
            const auto frame = BuildFrame(m_streamId, SequencePayload(m_streamNext));
            chunk.insert(chunk.end(), frame.begin() + static_cast<long>(m_streamOffset), frame.end());
            m_streamOffset = 0;
        }
        out.push_back(std::move(chunk));
    }
    return out;
}

void CanEcu::SetBroadcasts(std::vector<Bytes> frames, unsigned periodMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_broadcasts = std::move(frames);
    m_period = std::chrono::milliseconds(periodMs);
    m_nextBroadcast = std::chrono::steady_clock::now();
}

void CanEcu::StartStream(uint16_t id, uint32_t count, size_t startOffset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streamId = id;
    m_streamCount = count;
    m_streamNext = 0;
    m_streamOffset = std::min(startOffset, kFrameSize);
}

uint32_t CanEcu::StreamFramesSent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streamNext;
}

bool CanEcu::StreamDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streamNext >= m_streamCount;
}

void CanEcu::Inject(const Bytes& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_injected.push_back(bytes);
}

void CanEcu::Pause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bPaused = true;
}

void CanEcu::Resume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bPaused = false;
}

}  // namespace ecusim
