// An ECU that plays a debug log again (ReplayScript): each request gets the answers the
// log shows for it, one after the other in their order, and the last one again once they
// ran out (an ECU asked once more most likely says the same again). A request the log has
// no answer for goes to the handler and is left unanswered, as a silent ECU would leave it.
// The frames the ECU sent unasked go out at their logged times after the client's first
// request; when the log's run of them is over it starts again, a rhythm of its first
// identifier after its last frame, so a replay that lasts longer keeps its broadcasts.
#pragma once

#include <functional>
#include <optional>

#include "replay/ReplayScript.h"
#include "sim/ScriptedEcu.h"

namespace ecusim {

class ReplayEcu : public ScriptedEcu {
public:
    ReplayEcu(ReplayScript script, std::function<void(const Bytes&)> onUnanswered);

    Bytes Answer(const Bytes& request) override;
    std::vector<Bytes> Broadcasts(std::chrono::steady_clock::time_point now) override;
    void OnClientGone() override;

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point Due(size_t index) const;

    ReplayScript m_script;
    std::function<void(const Bytes&)> m_onUnanswered;
    std::map<Bytes, size_t> m_answered;   // answers given so far to each request
    // The whole run of broadcasts, from the first one's time until it starts again; 0: once.
    int64_t m_cycleMs = 0;
    std::optional<Clock::time_point> m_firstRequest;   // of the client now on the line
    size_t m_nextBroadcast = 0;
    int64_t m_cycle = 0;
};

}  // namespace ecusim
