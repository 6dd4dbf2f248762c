#include "replay/ReplayScript.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>

#include "sim/CanEcu.h"
#include "sim/ScriptedEcu.h"
#include "sim/Simulator.h"

namespace ecusim {

namespace {

struct Exchange {
    Bytes request;
    bool inquiry = false;
    int64_t timeMs = 0;
    Bytes answer;
};

struct ReceivedPiece {
    int64_t timeMs;
    Bytes bytes;
    int exchange;   // the last request before it; -1: none
};

struct CanFrame {
    int64_t timeMs;
    Bytes bytes;
    int exchange;
    uint16_t Id() const { return static_cast<uint16_t>(bytes[1] << 8 | bytes[2]); }
};

// The interface's answer to the inquiry: 01 'U' <code> 04.
std::optional<char> ProtocolCode(const Bytes& answer) {
    if (answer.size() < 4 || answer[0] != 0x01 || answer[1] != 'U' || answer[3] != 0x04) return std::nullopt;
    return static_cast<char>(answer[2]);
}

// The exchanges of the log, its requests framed one way.
class ExchangeReader {
public:
    explicit ExchangeReader(Framing framing) : m_framing(framing) {}

    void Read(const std::vector<DebugLogEntry>& entries) {
        for (const DebugLogEntry& entry : entries) {
            if (entry.kind == DebugLogEntry::Kind::Sent) Sent(entry);
            if (entry.kind == DebugLogEntry::Kind::Received) Received(entry);
        }
    }
    std::vector<Exchange>& Exchanges() { return m_exchanges; }
    const std::vector<ReceivedPiece>& ReceivedBytes() const { return m_received; }
    // Bytes sent that start no request.
    size_t Dropped() const { return m_dropped + m_unframed.size(); }

private:
    void Sent(const DebugLogEntry& entry) {
        m_unframed.insert(m_unframed.end(), entry.bytes.begin(), entry.bytes.end());
        FrameRequests(entry.timeMs);
    }
    void Received(const DebugLogEntry& entry) {
        if (!m_exchanges.empty() && m_exchanges.back().inquiry) {
            Bytes& answer = m_exchanges.back().answer;
            answer.insert(answer.end(), entry.bytes.begin(), entry.bytes.end());
            return;
        }
        m_received.push_back({entry.timeMs, entry.bytes, static_cast<int>(m_exchanges.size()) - 1});
    }
    // As the simulator frames what comes in: the inquiry wherever a request may start,
    // else a request; a byte that starts neither is dropped.
    void FrameRequests(int64_t timeMs) {
        const Bytes& inquiry = Simulator::kInquiry;
        while (!m_unframed.empty()) {
            if (m_unframed.size() >= inquiry.size() && std::equal(inquiry.begin(), inquiry.end(), m_unframed.begin())) {
                Take(inquiry.size(), true, timeMs);
                continue;
            }
            const int length = FrameLength(m_framing, m_unframed);
            if (length == 0) return;
            if (length > 0) {
                Take(size_t(length), false, timeMs);
            } else {
                m_unframed.erase(m_unframed.begin());
                ++m_dropped;
            }
        }
    }
    void Take(size_t length, bool inquiry, int64_t timeMs) {
        Exchange exchange;
        exchange.request.assign(m_unframed.begin(), m_unframed.begin() + long(length));
        exchange.inquiry = inquiry;
        exchange.timeMs = timeMs;
        m_exchanges.push_back(std::move(exchange));
        m_unframed.erase(m_unframed.begin(), m_unframed.begin() + long(length));
    }

    Framing m_framing;
    Bytes m_unframed;
    size_t m_dropped = 0;
    std::vector<Exchange> m_exchanges;
    std::vector<ReceivedPiece> m_received;
};

// The protocol code of the interface's first answer to the inquiry in the log.
std::optional<char> LoggedProtocolCode(const std::vector<DebugLogEntry>& entries) {
    ExchangeReader reader(Framing::SerialLine);
    reader.Read(entries);
    for (const Exchange& exchange : reader.Exchanges())
        if (exchange.inquiry)
            if (const auto code = ProtocolCode(exchange.answer)) return code;
    return std::nullopt;
}

// The 13-byte frames in what was received, however the reads cut them; bytes that start
// no frame are dropped, as the library's aligner drops them.
std::vector<CanFrame> AlignFrames(const std::vector<ReceivedPiece>& received) {
    std::vector<CanFrame> frames;
    Bytes pending;
    for (const ReceivedPiece& piece : received) {
        pending.insert(pending.end(), piece.bytes.begin(), piece.bytes.end());
        while (!pending.empty()) {
            if (pending[0] != 0x01) {
                pending.erase(pending.begin());
                continue;
            }
            if (pending.size() < CanEcu::kFrameSize) break;
            if (pending[CanEcu::kFrameSize - 1] == 0x04) {
                frames.push_back({piece.timeMs, Bytes(pending.begin(), pending.begin() + CanEcu::kFrameSize), piece.exchange});
                pending.erase(pending.begin(), pending.begin() + CanEcu::kFrameSize);
            } else {
                pending.erase(pending.begin());
            }
        }
    }
    return frames;
}

// Gives each request the first frame after it that is not of a broadcast identifier;
// the frames left over are the broadcasts. Returns the identifiers of frames that came
// while no request waited, with how often they came so.
std::map<uint16_t, int> AssignFrames(const std::vector<CanFrame>& frames, const std::set<uint16_t>& broadcastIds,
                                     std::vector<Exchange>& exchanges, std::vector<const CanFrame*>& broadcasts) {
    std::map<uint16_t, int> unasked;
    std::vector<bool> answered(exchanges.size(), false);
    broadcasts.clear();
    for (Exchange& exchange : exchanges) exchange.answer.clear();
    for (const CanFrame& frame : frames) {
        const bool waiting = frame.exchange >= 0 && !answered[size_t(frame.exchange)];
        if (!broadcastIds.count(frame.Id()) && waiting) {
            exchanges[size_t(frame.exchange)].answer = frame.bytes;
            answered[size_t(frame.exchange)] = true;
            continue;
        }
        if (!waiting) ++unasked[frame.Id()];
        broadcasts.push_back(&frame);
    }
    return unasked;
}

}  // namespace

ReplayScript BuildReplayScript(const std::vector<DebugLogEntry>& entries) {
    ReplayScript script;
    if (const auto code = LoggedProtocolCode(entries)) {
        script.protocolCode = *code;
        script.framing = FramingFor(*code);
    } else {
        size_t fewest = SIZE_MAX;
        for (Framing framing : {Framing::SerialLine, Framing::LengthFramed, Framing::Can}) {
            ExchangeReader trial(framing);
            trial.Read(entries);
            if (trial.Dropped() < fewest) {
                fewest = trial.Dropped();
                script.framing = framing;
            }
        }
    }
    ExchangeReader reader(script.framing);
    reader.Read(entries);
    std::vector<Exchange>& exchanges = reader.Exchanges();
    std::vector<std::pair<int64_t, Bytes>> unasked;
    if (script.framing == Framing::Can) {
        const std::vector<CanFrame> frames = AlignFrames(reader.ReceivedBytes());
        std::vector<const CanFrame*> broadcasts;
        std::set<uint16_t> broadcastIds;
        for (const auto& [id, count] : AssignFrames(frames, {}, exchanges, broadcasts))
            if (count >= 2) broadcastIds.insert(id);
        AssignFrames(frames, broadcastIds, exchanges, broadcasts);
        for (const CanFrame* frame : broadcasts) unasked.emplace_back(frame->timeMs, frame->bytes);
    } else {
        for (const ReceivedPiece& piece : reader.ReceivedBytes()) {
            if (piece.exchange < 0) continue;
            Bytes& answer = exchanges[size_t(piece.exchange)].answer;
            answer.insert(answer.end(), piece.bytes.begin(), piece.bytes.end());
        }
    }

    std::optional<int64_t> firstRequestMs;
    for (const Exchange& exchange : exchanges) {
        if (exchange.inquiry) continue;
        if (!firstRequestMs) firstRequestMs = exchange.timeMs;
        script.answers[exchange.request].push_back(exchange.answer);
    }
    // Broadcasts begin with the first request: without one, the ECU never sent them.
    if (firstRequestMs)
        for (auto& [timeMs, frame] : unasked) script.broadcasts.push_back({timeMs - *firstRequestMs, std::move(frame)});
    return script;
}

ReplayScript ReadReplayScript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    try {
        return BuildReplayScript(ParseDebugLog(in));
    } catch (const DebugLogError& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace ecusim
