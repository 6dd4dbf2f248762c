/*
 * Plays a ReplayScript back as an ECU. Answer hands out the logged answers of each request in turn
 * and starts the clock at the client's first request. Broadcasts releases the frames whose offset
 * from that time has passed, going round the run again when a cycle length was found. OnClientGone
 * resets only the clock and the broadcast position; the count of answers given is kept across
 * clients.
 */
#include "replay/ReplayEcu.h"

#include <algorithm>

namespace ecusim {

namespace {

// The time from the first broadcast to the next one of its identifier; 0 when it came once.
int64_t FirstRhythmMs(const std::vector<LoggedBroadcast>& broadcasts) {
    if (broadcasts.empty()) return 0;
    const Bytes& first = broadcasts.front().frame;
    for (size_t i = 1; i < broadcasts.size(); ++i) {
        const Bytes& frame = broadcasts[i].frame;
        // The identifier is bytes 1 and 2 of a frame.
        if (frame.size() > 2 && first.size() > 2 && frame[1] == first[1] && frame[2] == first[2])
            return broadcasts[i].offsetMs - broadcasts.front().offsetMs;
    }
    return 0;
}

}  // namespace

ReplayEcu::ReplayEcu(ReplayScript script, std::function<void(const Bytes&)> onUnanswered)
    : ScriptedEcu(Scenario(), script.framing),
      m_script(std::move(script)),
      m_onUnanswered(std::move(onUnanswered)) {
    const int64_t rhythm = FirstRhythmMs(m_script.broadcasts);
    if (rhythm > 0)
        m_cycleMs = std::max<int64_t>(0, m_script.broadcasts.back().offsetMs - m_script.broadcasts.front().offsetMs + rhythm);
}

Bytes ReplayEcu::Answer(const Bytes& request) {
    // Only the first request of a client sets the time its broadcasts count from.
    if (!m_firstRequest) m_firstRequest = Clock::now();
    const auto it = m_script.answers.find(request);
    if (it == m_script.answers.end()) {
        if (m_onUnanswered) m_onUnanswered(request);
        return {};
    }
    size_t& given = m_answered[request];
    const std::vector<Bytes>& answers = it->second;
    // The count is never reset: with three answers logged, the fourth ask and every later one get
    // the third answer.
    return answers[std::min(given++, answers.size() - 1)];
}

ReplayEcu::Clock::time_point ReplayEcu::Due(size_t index) const {
    // A log of many midnights (a made-up one) must not take the clock past its range.
    constexpr int64_t kFarMs = int64_t{1000} * 24 * 3600 * 1000;
    // Round k adds k cycles. A negative offset (a frame logged before the first request) clamps to
    // 0 and goes out at once.
    const int64_t offsetMs = m_script.broadcasts[index].offsetMs + m_cycle * m_cycleMs;
    return *m_firstRequest + std::chrono::milliseconds(std::clamp<int64_t>(offsetMs, 0, kFarMs));
}

std::vector<Bytes> ReplayEcu::Broadcasts(Clock::time_point now) {
    std::vector<Bytes> due;
    if (!m_firstRequest) return due;
    const size_t count = m_script.broadcasts.size();
    while (m_nextBroadcast < count && Due(m_nextBroadcast) <= now) {
        due.push_back(m_script.broadcasts[m_nextBroadcast].frame);
        // Without a cycle the index stays at count, and no more frames go out until OnClientGone.
        if (++m_nextBroadcast == count && m_cycleMs > 0) {
            m_nextBroadcast = 0;
            ++m_cycle;
        }
    }
    return due;
}

void ReplayEcu::OnClientGone() {
    m_firstRequest.reset();
    m_nextBroadcast = 0;
    m_cycle = 0;
}

}  // namespace ecusim
