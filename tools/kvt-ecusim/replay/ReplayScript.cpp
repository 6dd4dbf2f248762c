/*
 * Builds a ReplayScript from parsed log entries. ExchangeReader walks the Sent and Received
 * entries in order. It cuts the sent bytes into requests, either the protocol inquiry or requests
 * of one framing, and ties each received piece to the last request before it. BuildReplayScript
 * picks the framing from the logged protocol code, or else the framing that drops the fewest
 * bytes. It then reads the log again with that framing and gathers each request's answers; on CAN
 * it sorts frames into answers and broadcasts. Broadcast times are made offsets from the first
 * request that is not the inquiry.
 */
#include "replay/ReplayScript.h"

#include <algorithm>
#include <fstream>
#include <optional>

#include "replay/CanFrames.h"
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

// The interface's answer to the inquiry: 01 'U' <code> 04.
std::optional<char> ProtocolCode(const Bytes& answer) {
    // Bytes after the fourth are ignored; the code is whatever byte sits third.
    if (answer.size() < 4 || answer[0] != 0x01 || answer[1] != 'U' || answer[3] != 0x04) return std::nullopt;
    return static_cast<char>(answer[2]);
}

// The exchanges of the log, its requests framed one way.
class ExchangeReader {
public:
    explicit ExchangeReader(Framing framing) : m_framing(framing) {}

    void Read(const std::vector<DebugLogEntry>& entries) {
        for (const DebugLogEntry& entry : entries) {
            if (entry.kind == DebugLogEntry::Kind::Sent) OnSent(entry);
            if (entry.kind == DebugLogEntry::Kind::Received) OnReceived(entry);
        }
    }
    std::vector<Exchange>& Exchanges() { return m_exchanges; }
    const std::vector<ReceivedBytes>& Received() const { return m_received; }
    // Bytes sent that start no request.
    size_t Dropped() const { return m_dropped + m_unframed.size(); }

private:
    void OnSent(const DebugLogEntry& entry) {
        m_unframed.insert(m_unframed.end(), entry.bytes.begin(), entry.bytes.end());
        FrameRequests(entry.timeMs);
    }
    void OnReceived(const DebugLogEntry& entry) {
        // Whatever arrives after an inquiry is its answer up to the next request; it never enters
        // m_received, so it reaches neither the CAN sort nor the answers map.
        if (!m_exchanges.empty() && m_exchanges.back().inquiry) {
            Bytes& answer = m_exchanges.back().answer;
            answer.insert(answer.end(), entry.bytes.begin(), entry.bytes.end());
            return;
        }
        // The index of the last request so far; -1 when bytes came before any request.
        m_received.push_back({entry.timeMs, entry.bytes, static_cast<int>(m_exchanges.size()) - 1});
    }
    // As the simulator frames what comes in: the inquiry wherever a request may start,
    // else a request; a byte that starts neither is dropped.
    void FrameRequests(int64_t timeMs) {
        const Bytes& inquiry = Simulator::kInquiry;
        while (!m_unframed.empty()) {
            // The inquiry is tried first at every start, whatever the framing.
            if (m_unframed.size() >= inquiry.size() && std::equal(inquiry.begin(), inquiry.end(), m_unframed.begin())) {
                TakeRequest(inquiry.size(), true, timeMs);
                continue;
            }
            const int length = FrameLength(m_framing, m_unframed);
            // A length of 0 leaves the bytes for the next Sent entry to complete; a negative
            // length drops one byte and tries again.
            if (length == 0) return;
            if (length > 0) {
                TakeRequest(size_t(length), false, timeMs);
            } else {
                m_unframed.erase(m_unframed.begin());
                ++m_dropped;
            }
        }
    }
    void TakeRequest(size_t length, bool inquiry, int64_t timeMs) {
        Exchange exchange;
        exchange.request.assign(m_unframed.begin(), m_unframed.begin() + long(length));
        exchange.inquiry = inquiry;
        // A request is stamped with the time of the Sent entry that completed it.
        exchange.timeMs = timeMs;
        m_exchanges.push_back(std::move(exchange));
        m_unframed.erase(m_unframed.begin(), m_unframed.begin() + long(length));
    }

    Framing m_framing;
    Bytes m_unframed;
    size_t m_dropped = 0;
    std::vector<Exchange> m_exchanges;
    std::vector<ReceivedBytes> m_received;
};

// The protocol code of the interface's first answer to the inquiry in the log.
std::optional<char> LoggedProtocolCode(const std::vector<DebugLogEntry>& entries) {
    // The framing matters here only for where other requests end, and so where an inquiry's answer
    // stops.
    ExchangeReader reader(Framing::SerialLine);
    reader.Read(entries);
    for (const Exchange& exchange : reader.Exchanges())
        if (exchange.inquiry)
            if (const auto code = ProtocolCode(exchange.answer)) return code;
    return std::nullopt;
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
            // The comparison is strict, so on a tie the framing tried earlier wins, SerialLine
            // before the others.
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
        SortedCanFrames sorted = SortCanFrames(reader.Received());
        // Sorted answers carry only indices of 0 or more, so the index is always within exchanges.
        for (auto& [exchange, answer] : sorted.answers) exchanges[size_t(exchange)].answer = std::move(answer);
        unasked = std::move(sorted.broadcasts);
    } else {
        for (const ReceivedBytes& piece : reader.Received()) {
            // Bytes received before the first request belong to no request and are dropped.
            if (piece.exchange < 0) continue;
            Bytes& answer = exchanges[size_t(piece.exchange)].answer;
            answer.insert(answer.end(), piece.bytes.begin(), piece.bytes.end());
        }
    }

    std::optional<int64_t> firstRequestMs;
    for (const Exchange& exchange : exchanges) {
        if (exchange.inquiry) continue;
        if (!firstRequestMs) firstRequestMs = exchange.timeMs;
        // A request logged more than once gathers its answers in log order; an exchange with
        // nothing received adds an empty answer, which replays as a silence.
        script.answers[exchange.request].push_back(exchange.answer);
    }
    // Broadcasts begin with the first request: without one, the ECU never sent them.
    if (firstRequestMs)
        for (auto& [timeMs, frame] : unasked) script.broadcasts.push_back({timeMs - *firstRequestMs, std::move(frame)});
    return script;
}

ReplayScript ReadReplayScript(const std::string& path) {
    // Opened in binary so line ends reach the parser as logged; it strips a trailing carriage
    // return itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    try {
        return BuildReplayScript(ParseDebugLog(in));
    } catch (const DebugLogError& e) {
        // The parser's message already begins with "line N: ", so the path comes before it.
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace ecusim
