/*
 * Simulates the CAN-family ECU. Answer decodes 13-byte requests on 0x7C0 into device-code,
 * error-list, history, setting and function-test replies built from the scenario, and Broadcasts
 * hands the line its unasked traffic on each turn. Answer also arms the scenario's periodic
 * broadcasts on a client's first request, and OnClientGone disarms them. Periodic frames, the
 * stream, injected bytes, the pause flag, fault state and running tests are shared under m_mutex.
 * Every outgoing frame goes through BuildFrame, which adds the markers and the checksum.
 */
#include "sim/CanEcu.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace ecusim {

namespace {

// Stream frames handed over per turn: a few kilobytes, about what a terminal buffers.
constexpr uint32_t kStreamChunkFrames = 256;

// Reads a hexadecimal identification code and keeps its low byte; an absent, empty or unparsable
// code gives 0. std::stoul stops at the first non-hex character, so "1AZ" gives 0x1A.
uint8_t IdentificationByte(const Scenario& scenario, const char* name) {
    const auto it = scenario.identification.find(name);
    if (it == scenario.identification.end() || it->second.empty()) return 0;
    try {
        return static_cast<uint8_t>(std::stoul(it->second, nullptr, 16) & 0xFF);
    } catch (const std::logic_error&) {
        return 0;
    }
}

// A decimal number of milliseconds of <Can>; 0 when absent or malformed.
unsigned CanSetting(const Scenario& scenario, const char* name) {
    const auto it = scenario.can.find(name);
    if (it == scenario.can.end()) return 0;
    try {
        return static_cast<unsigned>(std::stoul(it->second));
    } catch (const std::logic_error&) {
        return 0;
    }
}

// The identifiers of <Can notBroadcast="...">.
std::set<uint16_t> NotBroadcast(const Scenario& scenario) {
    std::set<uint16_t> ids;
    const auto it = scenario.can.find("notBroadcast");
    if (it == scenario.can.end()) return ids;
    std::istringstream in(it->second);
    // Splits on whitespace and skips tokens that are not hex; larger values keep only their low 16
    // bits, so "190 1A3" gives {0x190, 0x1A3}.
    for (std::string id; in >> id;) {
        try {
            ids.insert(static_cast<uint16_t>(std::stoul(id, nullptr, 16)));
        } catch (const std::logic_error&) {
        }
    }
    return ids;
}

// The status payload of each DTC identifier: bit `bit` of payload byte `byte` set per DTC.
std::map<uint16_t, std::array<uint8_t, 8>> DtcStatusPayloads(const Scenario& scenario) {
    std::map<uint16_t, std::array<uint8_t, 8>> payloads;
    for (const ScenarioItem& dtc : scenario.dtcs) {
        // operator[] creates a zeroed payload, so every DTC identifier gets a frame even when its
        // byte or bit is missing or out of range. For example, byte 2 and bit 5 set payload[2] |=
        // 0x20, and two DTCs on one identifier OR into the same payload.
        auto& payload = payloads[static_cast<uint16_t>(dtc.Number("recId", 16))];
        const long long byte = dtc.Number("byte", 10, -1);
        const long long bit = dtc.Number("bit", 10, -1);
        if (byte >= 0 && byte < 8 && bit >= 0 && bit < 8) payload[static_cast<size_t>(byte)] |= static_cast<uint8_t>(1u << bit);
    }
    return payloads;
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
    // The checksum is the XOR of the two identifier bytes and the eight payload bytes; the 0x01
    // start marker and the 0x04 end marker are left out of it.
    for (size_t i = 1; i <= 10; ++i) check ^= frame[i];
    frame[11] = check;
    frame[12] = 0x04;
    return frame;
}

// The sequence number is big-endian in payload bytes 0..3: sequence 0x00010203 gives 00 01 02 03
// 00 00 00 00.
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

CanEcu::CanEcu(const Scenario& scenario) : ScriptedEcu(scenario, Framing::Can), m_faults(scenario.broadcastFaults) {
    m_scenarioPeriodMs = CanSetting(scenario, "broadcastPeriod");
    m_scenarioDelayMs = CanSetting(scenario, "broadcastDelay");
}

void CanEcu::ArmScenarioBroadcasts() {
    // This runs on every Answer but arms only once per client; OnClientGone clears the flag, so
    // the next client's first request arms again. A zero period leaves the scenario silent. The
    // delay counts from this call, because SetBroadcasts takes now().
    if (m_bScenarioBroadcasting || m_scenarioPeriodMs == 0) return;
    SetBroadcasts(ScenarioBroadcastFrames(), m_scenarioPeriodMs, m_scenarioDelayMs);
    m_bScenarioBroadcasting = true;
}

void CanEcu::OnClientGone() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Held fault frames are dropped under the lock because Broadcasts reads m_faults under the
        // same lock.
        m_faults.DropHeld();
    }
    // Broadcasts set through SetBroadcasts while no scenario broadcast is armed are left in place.
    if (!m_bScenarioBroadcasting) return;
    SetBroadcasts({}, 0);
    m_bScenarioBroadcasting = false;
}

void CanEcu::EncodeField(std::array<uint8_t, 8>& payload, int byte, int bit, int bits, long long raw) {
    // Out-of-range arguments write nothing. raw is masked to its width, so raw -1 with bits 8
    // stores 0xFF.
    if (bits <= 0 || bits > 32 || byte < 0 || byte > 7 || bit < 0 || bit > 7) return;
    const uint64_t value = static_cast<uint64_t>(raw) & ((uint64_t{1} << bits) - 1);
    const int whole = bits / 8;
    const int rest = bits % 8;
    int next = byte;
    if (rest != 0) {
        // The top rest bits end at bit `bit` of the first byte; the whole bytes follow.
        const int shift = bit + 1 - rest;
        // A partial field wider than bit+1 does not fit in the first byte, and the whole field is
        // then skipped.
        if (shift < 0) return;
        const auto mask = static_cast<uint8_t>(((1u << rest) - 1) << shift);
        const auto part = static_cast<uint8_t>(((value >> (whole * 8)) << shift) & mask);
        payload[static_cast<size_t>(byte)] = static_cast<uint8_t>((payload[static_cast<size_t>(byte)] & ~mask) | part);
        next = byte + 1;
    }
    // Whole bytes overwrite their payload bytes, and any that would fall past byte 7 are dropped.
    for (int i = 0; i < whole && next + i < 8; ++i)
        payload[static_cast<size_t>(next + i)] = static_cast<uint8_t>(value >> (8 * (whole - 1 - i)));
}

std::vector<Bytes> CanEcu::ScenarioBroadcastFrames() const {
    const Scenario& s = GetScenario();
    // Values share this map with the DTC status payloads, so a value on a DTC identifier is
    // written into that status frame. std::map yields the frames in ascending identifier order.
    std::map<uint16_t, std::array<uint8_t, 8>> frames = DtcStatusPayloads(s);
    for (const ScenarioItem& value : s.values) {
        // Only values with a recId and no page are broadcast; paged values are served by
        // SettingPage.
        if (value.Get("recId").empty() || !value.Get("page").empty()) continue;
        auto& payload = frames[static_cast<uint16_t>(value.Number("recId", 16))];
        EncodeField(payload, static_cast<int>(value.Number("byte", 10)), static_cast<int>(value.Number("bit", 10, 7)),
                    static_cast<int>(value.Number("bits", 10, 8)), value.Number("raw", 10));
    }
    // Excluded identifiers are removed only after all payloads are built, so a value on such an
    // identifier simply never goes out.
    const std::set<uint16_t> left = NotBroadcast(s);
    std::vector<Bytes> out;
    for (const auto& [id, payload] : frames)
        if (!left.count(id)) out.push_back(MakeFrame(id, payload));
    return out;
}

Bytes CanEcu::ErrorNumberPage(uint16_t recId, uint8_t page) const {
    const std::vector<ScenarioItem>& records = GetScenario().history;
    std::array<uint8_t, 8> payload{};
    payload[0] = page;
    for (size_t e = 0; e < 2; ++e) {
        // Page p covers history indices 2p and 2p+1. An entry past the end of the history stays
        // zero, and a page past the whole list is still answered with a body that is all zero
        // apart from the page byte.
        const size_t index = size_t{page} * 2 + e;
        if (index >= records.size()) break;
        const ScenarioItem& record = records[index];
        const auto id = static_cast<unsigned>(record.Number("recId", 16));
        const auto byte = static_cast<unsigned>(record.Number("byte", 10));
        const auto bit = static_cast<unsigned>(record.Number("bit", 10));
        // Example: a record with recId 0x1A3, byte 2 and bit 5 gives A8 A3 01 in its entry's three
        // bytes.
        payload[1 + 3 * e] = static_cast<uint8_t>((bit & 7) << 5 | (byte & 7) << 2);
        payload[2 + 3 * e] = static_cast<uint8_t>(((id >> 4) & 0xF) << 4 | (id & 0xF));
        payload[3 + 3 * e] = static_cast<uint8_t>((id >> 8) & 0xF);
    }
    return MakeFrame(recId, payload);
}

Bytes CanEcu::HistoryRecordPage(uint16_t recId, uint8_t page, uint8_t record) const {
    const std::vector<ScenarioItem>& records = GetScenario().history;
    // record is 1-based; a record of 0, or one beyond the history, gets no answer.
    if (record < 1 || record > records.size()) return Bytes();
    std::array<uint8_t, 8> payload{};
    payload[0] = page;
    payload[1] = record;
    for (const ScenarioItem& value : records[record - 1].children) {
        if (value.Number("page", 10) != page) continue;
        EncodeField(payload, static_cast<int>(value.Number("byte", 10)), static_cast<int>(value.Number("bit", 10, 7)),
                    static_cast<int>(value.Number("bits", 10, 8)), value.Number("raw", 10));
    }
    return MakeFrame(recId, payload);
}

Bytes CanEcu::SettingPage(uint16_t recId, uint8_t page) const {
    std::array<uint8_t, 8> payload{};
    payload[0] = page;
    bool any = false;
    for (const ScenarioItem& value : GetScenario().values) {
        if (value.Get("page").empty() || value.Number("recId", 16) != recId || value.Number("page", 10) != page)
            continue;
        EncodeField(payload, static_cast<int>(value.Number("byte", 10)), static_cast<int>(value.Number("bit", 10, 7)),
                    static_cast<int>(value.Number("bits", 10, 8)), value.Number("raw", 10));
        any = true;
    }
    // When no value matches, the ECU stays silent rather than sending a page of zeros.
    return any ? MakeFrame(recId, payload) : Bytes();
}

Bytes CanEcu::DeviceCodeAnswer() const {
    const Scenario& s = GetScenario();
    return MakeFrame(kModelCodeResponseId,
                     {IdentificationByte(s, "category"), IdentificationByte(s, "modelUpper"),
                      IdentificationByte(s, "modelLower"), IdentificationByte(s, "typeUpper"),
                      IdentificationByte(s, "typeLower"), 0, 0, 0});
}

Bytes CanEcu::Answer(const Bytes& request) {
    ArmScenarioBroadcasts();
    Bytes reply;
    if (FindScriptedAnswer(request, reply)) return reply;
    // The scripted table wins even for 0x7C0 requests. Anything left that is not a full 13-byte
    // frame on 0x7C0 gets no answer.
    if (request.size() != kFrameSize || (request[1] << 8 | request[2]) != kDeviceCodeRequestId) return Bytes();
    const uint8_t command = request[3];
    // Request byte 8 holds the selector in its high nibble and Rec_ID's top nibble in its low one,
    // so bytes 7 = 0xA3 and 8 = 0x11 give selector 1 and recId 0x1A3. Request bytes 3, 4 and 5 are
    // payload bytes 0 (command), 1 (record) and 2 (page).
    const uint8_t selector = request[8] >> 4;
    const auto recId = static_cast<uint16_t>((request[8] & 0x0F) << 8 | request[7]);
    // Command 1 is answered whatever the selector; other commands with a non-matching selector
    // fall through to the function tests.
    if (command == 0x01) return DeviceCodeAnswer();
    if (command == 0x02 && selector == 1) return ErrorNumberPage(recId, request[5]);
    if (command == 0x08 && selector == 3) return HistoryRecordPage(recId, request[5], request[4]);
    if (command == 0x04 && selector == 2) return SettingPage(recId, request[5]);
    return FunctionTestAnswer(request);
}

Bytes CanEcu::FunctionTestAnswer(const Bytes& request) {
    for (const ScenarioItem& test : GetScenario().tests) {
        // The first Test whose d0 equals the command wins. A missing d0 reads as -1 and never
        // equals a byte.
        if (test.element != "Test" || test.Number("d0", 16, -1) != request[3]) continue;
        std::array<uint8_t, 8> payload{};
        std::copy(request.begin() + 3, request.begin() + 11, payload.begin());
        // The key is payload bytes 0..6 in hex, so repeating a request with another method byte
        // replaces the running method instead of adding a test.
        const std::string item = ToHex(Bytes(payload.begin(), payload.begin() + 7));
        const uint8_t method = payload[7];
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Driving a test with its off byte (00 by default) ends it; any other byte starts it
            // or updates it.
            if (method == test.Number("off", 16, 0)) m_runningTests.erase(item);
            else m_runningTests[item] = method;
        }
        return MakeFrame(static_cast<uint16_t>(test.Number("recId", 16)), payload);
    }
    return Bytes();
}

std::vector<Bytes> CanEcu::Broadcasts(std::chrono::steady_clock::time_point now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Bytes> out;
    // Injected bytes go first and are drained even while paused.
    while (!m_injected.empty()) {
        out.push_back(std::move(m_injected.front()));
        m_injected.pop_front();
    }
    // While paused, m_nextBroadcast is not advanced, so after a pause of a period or longer the
    // cadence restarts from now.
    if (m_bPaused) return out;

    for (Bytes& frame : m_faults.TakeDue(now)) out.push_back(std::move(frame));
    // Example with a 100 ms period: with next at 1000, a turn at 1050 sets next to 1100; a turn at
    // 1120 is 120 late, so next becomes 1220.
    if (m_period.count() > 0 && !m_broadcasts.empty() && now >= m_nextBroadcast) {
        Bytes all = m_faults.Turn(m_broadcasts, now);
        if (!all.empty()) out.push_back(std::move(all));
        // A turn a period or more late starts the cadence again from now: the turns
        // missed are not sent in a bunch.
        m_nextBroadcast = now - m_nextBroadcast >= m_period ? now + m_period : m_nextBroadcast + m_period;
    }

    if (m_streamNext < m_streamCount) {
        // At most 256 frames are handed over per call, so a long stream spreads over several
        // turns.
        const uint32_t end = std::min(m_streamCount, m_streamNext + kStreamChunkFrames);
        Bytes chunk;
        chunk.reserve(size_t(end - m_streamNext) * kFrameSize);
        for (; m_streamNext < end; ++m_streamNext) {
            const auto frame = BuildFrame(m_streamId, SequencePayload(m_streamNext));
            // Only the first frame after StartStream is cut: with startOffset 5 it contributes its
            // bytes 5..12, and the offset is zero for every later frame.
            chunk.insert(chunk.end(), frame.begin() + static_cast<long>(m_streamOffset), frame.end());
            m_streamOffset = 0;
        }
        out.push_back(std::move(chunk));
    }
    return out;
}

EcuState CanEcu::State() const {
    EcuState state;
    // The DTC entries are rebuilt from the scenario on each call. Names carry three hex digits, as
    // in "dtc.1A3".
    for (const auto& [id, payload] : DtcStatusPayloads(GetScenario())) {
        char name[16];
        std::snprintf(name, sizeof name, "dtc.%03X", id);
        state[name] = ToHex(Bytes(payload.begin(), payload.end()));
    }
    state["historyRecords"] = std::to_string(GetScenario().history.size());
    // The lock is taken only for the fields the other members change under m_mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    state["broadcasts"] = m_period.count() > 0 && !m_broadcasts.empty() ? "on" : "off";
    state["paused"] = m_bPaused ? "on" : "off";
    if (m_streamCount > 0) state["stream"] = std::to_string(m_streamNext) + "/" + std::to_string(m_streamCount);
    for (const auto& [item, method] : m_runningTests) state["test." + item] = ToHex({method});
    return state;
}

void CanEcu::SetBroadcasts(std::vector<Bytes> frames, unsigned periodMs, unsigned firstDelayMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_broadcasts = std::move(frames);
    m_period = std::chrono::milliseconds(periodMs);
    // The cadence restarts from now, so setting the same frames again also pushes back the next
    // turn.
    m_nextBroadcast = std::chrono::steady_clock::now() + std::chrono::milliseconds(firstDelayMs);
}

void CanEcu::StartStream(uint16_t id, uint32_t count, size_t startOffset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streamId = id;
    m_streamCount = count;
    m_streamNext = 0;
    // The offset is clamped to the frame size, so an offset of 13 sends nothing of frame 0 while
    // still counting it as sent.
    m_streamOffset = std::min(startOffset, kFrameSize);
}

uint32_t CanEcu::StreamFramesSent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streamNext;
}

bool CanEcu::StreamDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // This is also true when no stream was ever started, since both counters are then 0.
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
