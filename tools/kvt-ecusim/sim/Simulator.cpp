#include "sim/Simulator.h"

#include <poll.h>

#include <algorithm>
#include <stdexcept>

#include "sim/FaultedAnswer.h"

namespace ecusim {

namespace {

constexpr auto kNoClientPause = std::chrono::milliseconds(2);
constexpr int kMaxWaitMs = 20;
// A piece of a request that is not completed within this time is dropped, so one
// broken frame does not block the line.
constexpr auto kPartialRequestLife = std::chrono::milliseconds(300);
// A chattering line sends its noise again after this pause.
constexpr auto kChatterPause = std::chrono::milliseconds(1);
// A hang-up part-way through an answer waits at most this long for the client to read the
// part that went out (a hang-up throws away what the client has not read). When the line
// cannot tell what the client has read, the wait is the shorter one.
constexpr auto kDrainBound = std::chrono::milliseconds(2000);
constexpr auto kDrainGuess = std::chrono::milliseconds(200);
// How often the line is asked whether the client has read what went out.
constexpr int kDrainPollMs = 1;

}  // namespace

const Bytes Simulator::kInquiry{0x01, 'P', 'T', 0x04};

Simulator::Simulator(const Scenario& scenario, std::unique_ptr<Link> link)
    : Simulator(scenario, CreateEcu(scenario), std::move(link)) {}

Simulator::Simulator(const Scenario& scenario, std::unique_ptr<Ecu> ecu, std::unique_ptr<Link> link)
    : m_link(link ? std::move(link) : std::make_unique<PtyLink>()),
      m_ecu(std::move(ecu)),
      m_protocolCode(scenario.protocolCode),
      m_devicePath(m_link->ClientPath()) {
    for (const Fault& fault : scenario.faults) AddFault(fault);
}

Simulator::~Simulator() { Stop(); }

void Simulator::Start() {
    if (m_thread.joinable()) return;
    m_stop = false;
    m_thread = std::thread([this] { Run(m_stop); });
}

void Simulator::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void Simulator::AddFault(const Fault& fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back({fault, fault.skip, fault.count});
}

void Simulator::ClearFaults() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

void Simulator::SetProtocolCode(char code) { m_protocolCode = code; }

void Simulator::SetReportHandler(std::function<void(const std::string&)> handler) { m_report = std::move(handler); }

void Simulator::SetRequestLogFile(const std::string& path) {
    m_requestLogFile.open(path, std::ios::trunc);
    if (!m_requestLogFile) throw std::runtime_error("cannot write " + path);
}

void Simulator::SetStateFile(const std::string& path) { m_stateFile = path; }

EcuState Simulator::State() const {
    std::lock_guard<std::mutex> lock(m_ecuMutex);
    return m_ecu->State();
}

std::vector<RequestRecord> Simulator::RequestLog() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

std::vector<Bytes> Simulator::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Bytes> requests;
    for (const RequestRecord& record : m_log) requests.push_back(record.request);
    return requests;
}

void Simulator::ClearRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

bool Simulator::WaitForRequests(size_t count, unsigned timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_log.size() >= count; });
}

bool Simulator::WaitForInput(size_t count, unsigned timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_nInput >= count; });
}

size_t Simulator::Sent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nSent;
}

bool Simulator::WaitForSent(size_t count, unsigned timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_nSent >= count; });
}

bool Simulator::WaitForClientsLeft(size_t count, unsigned timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_nClientsLeft >= count; });
}

bool Simulator::WaitForReplugs(size_t count, unsigned timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_nReplugs >= count; });
}

std::string Simulator::DevicePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devicePath;
}

void Simulator::SendHeldNow() { m_sendHeldNow = true; }

void Simulator::SkipWaits() { m_skipWaits = true; }

Bytes Simulator::DroppedBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

void Simulator::Run(const std::atomic<bool>& stop) {
    while (!stop && !m_stop && !m_bHungUp) {
        if (m_bWriteState.exchange(false)) WriteState();
        if (m_bUnplugged) {
            if (m_skipWaits.exchange(false)) m_plugAt = Clock::now();
            if (Clock::now() < m_plugAt) {
                std::this_thread::sleep_for(kNoClientPause);
                continue;
            }
            PlugLine();
        }
        const bool present = m_link->ClientPresent();
        if (m_bClientPresent && !present) ClientLeft();
        if (!m_bClientPresent && present) ClientOpened(Clock::now());
        m_bClientPresent = present;
        if (!present) {
            std::this_thread::sleep_for(kNoClientPause);
            continue;
        }

        // A full line is waited on for room rather than polled in a busy loop; a stalled
        // interface takes nothing in.
        const short in = m_bStalled ? 0 : POLLIN;
        pollfd p{m_link->Fd(), static_cast<short>(m_bLineFull ? in | POLLOUT : in), 0};
        poll(&p, 1, WaitTimeoutMs(Clock::now()));
        auto now = Clock::now();
        if (m_sendHeldNow.exchange(false))
            for (Outgoing& o : m_outgoing) o.due = std::min(o.due, now);   // the order stays
        if (m_skipWaits.exchange(false)) HoldNothingBack(now);
        // Faults that strike or end now do so before the input they would act on.
        StrikeWhenDue(now);
        EndTimedFaults(now);
        if (m_bHungUp) break;
        if (p.revents & POLLIN) TakeInput(now);
        FrameRequests();
        if (!m_input.empty() && now - m_lastInput > kPartialRequestLife) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dropped.insert(m_dropped.end(), m_input.begin(), m_input.end());
            m_input.clear();
        }
        if (m_bHungUp) break;
        now = Clock::now();
        if (m_bSilent || m_draining || m_bUnplugged) continue;   // nothing goes out
        if (m_bChatter && m_outgoing.empty()) Schedule(now + kChatterPause, m_chatter);
        // Unasked frames wait until the line has taken what is due, so a fast stream
        // cannot pile up here.
        if (m_outgoing.empty() || m_outgoing.front().due > now) {
            std::vector<Bytes> frames;
            {
                std::lock_guard<std::mutex> lock(m_ecuMutex);
                frames = m_ecu->Broadcasts(now);
            }
            m_bMoreBroadcasts = !frames.empty();
            for (Bytes& frame : frames) Schedule(now, std::move(frame));
        }
        SendDue(now);
    }
    WriteState();   // the last word on what the ECU holds
}

void Simulator::WriteState() {
    if (m_stateFile.empty()) return;
    try {
        WriteStateFile(m_stateFile, State());
        Report("state " + m_stateFile);
    } catch (const std::runtime_error& e) {
        Report(std::string("state not written: ") + e.what());
    }
}

void Simulator::Report(const std::string& line) const {
    if (m_report) m_report(line);
}

void Simulator::ClientOpened(Clock::time_point now) {
    Fault fault;
    if (TakeFault(Bytes(), FaultTrigger::Open, fault))
        m_strikes.push_back({now + std::chrono::milliseconds(fault.afterMs.value_or(0)), fault});
}

void Simulator::ClientLeft() {
    m_bClientPresent = false;
    // What was timed for this client, and a silence that lasts as long as it stays, go
    // with it; a hang-up or unplug that waited for it to read strikes once it is gone.
    const std::optional<Fault> draining = std::move(m_draining);
    m_draining.reset();
    m_strikes.clear();
    if (m_bSilentForClient) m_bSilent = false;
    if (m_bStalled) EndStall();
    m_bChatter = false;
    m_outgoing.clear();
    m_input.clear();
    DropLeftInput(Clock::now());
    m_link->DropStale();
    {
        std::lock_guard<std::mutex> lock(m_ecuMutex);
        m_ecu->OnClientGone();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nClientsLeft;
    }
    m_changed.notify_all();
    if (draining) Strike(*draining, Clock::now());
}

void Simulator::DropLeftInput(Clock::time_point now) {
    TakeInput(now);
    // A client that opened the line since the hang-up was seen may have written its request
    // already, and its bytes cannot be told from the ones left behind: all are served then.
    if (m_input.empty() || m_link->ClientPresent()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropped.insert(m_dropped.end(), m_input.begin(), m_input.end());
    m_input.clear();
}

void Simulator::TakeInput(Clock::time_point now) {
    uint8_t buffer[512];
    for (;;) {
        const long n = m_link->Read(buffer, sizeof buffer);
        if (n <= 0) return;
        m_input.insert(m_input.end(), buffer, buffer + n);
        m_lastInput = now;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nInput += static_cast<size_t>(n);
        }
        m_changed.notify_all();
    }
}

void Simulator::FrameRequests() {
    while (!m_input.empty()) {
        const size_t common = static_cast<size_t>(
            std::mismatch(m_input.begin(), m_input.begin() + std::min(m_input.size(), kInquiry.size()), kInquiry.begin())
                .first -
            m_input.begin());
        if (common == kInquiry.size()) {
            m_input.erase(m_input.begin(), m_input.begin() + 4);
            HandleRequest(kInquiry, true);
            continue;
        }
        int length = 0;
        {
            std::lock_guard<std::mutex> lock(m_ecuMutex);
            length = m_ecu->FrameLength(m_input);
        }
        if (length > 0) {
            Bytes request(m_input.begin(), m_input.begin() + length);
            m_input.erase(m_input.begin(), m_input.begin() + length);
            HandleRequest(request, false);
            continue;
        }
        const bool inquiryBegun = common == m_input.size();
        if (length == 0 || inquiryBegun) return;   // wait for the rest
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dropped.push_back(m_input.front());
        m_input.erase(m_input.begin());
    }
}

bool Simulator::TakeFault(const Bytes& request, FaultTrigger trigger, Fault& fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->fault.on != trigger) continue;
        if (trigger == FaultTrigger::Request && !it->fault.match.IsEmpty() && !it->fault.match.Matches(request))
            continue;
        if (it->skipLeft > 0) {
            --it->skipLeft;
            continue;
        }
        fault = it->fault;
        if (it->fault.count != 0 && --it->countLeft <= 0) m_faults.erase(it);
        return true;
    }
    return false;
}

void Simulator::HandleRequest(const Bytes& request, bool inquiry) {
    RequestRecord record;
    record.time = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_started);
    record.request = request;
    record.inquiry = inquiry;
    // A silence takes what comes while it lasts; faults wait for the line to speak again.
    const bool silenced = m_bSilent;
    Fault fault;
    const bool faulty = !silenced && TakeFault(request, inquiry ? FaultTrigger::Inquiry : FaultTrigger::Request, fault);
    if (silenced) record.fault = FaultKindName(FaultKind::Silence);
    if (faulty) record.fault = FaultKindName(fault.kind);
    // A fault that strikes later lets the request that set it off through.
    record.reachedEcu = silenced ? !m_bSilenceLosesRequests : !(faulty && fault.requestLost && !fault.afterMs);
    Bytes refusal;
    if (inquiry && m_protocolCode != 0) {
        if (record.reachedEcu) record.answer = {0x01, 'U', static_cast<uint8_t>(m_protocolCode.load()), 0x04};
        refusal = {0x01, 0x15, 0x04};
    } else {
        std::lock_guard<std::mutex> lock(m_ecuMutex);
        if (record.reachedEcu) {
            const EcuState before = m_ecu->State();
            record.answer = m_ecu->Answer(request);
            record.changes = ChangesBetween(before, m_ecu->State());
        }
        if (faulty && fault.kind == FaultKind::Refuse) refusal = m_ecu->Refusal(request);
    }
    const Bytes answer = record.answer;
    Log(std::move(record));

    const auto now = Clock::now();
    if (silenced) return;
    if (!faulty) {
        Schedule(now, answer);
    } else if (IsLineFault(fault.kind)) {
        ScheduleLineFault(fault, answer, now);
    } else {
        for (AnswerPiece& piece : FaultedAnswer(fault, request, answer, refusal))
            Schedule(now + piece.delay, std::move(piece.bytes));
    }
}

void Simulator::ScheduleLineFault(const Fault& fault, const Bytes& answer, Clock::time_point now) {
    if (fault.afterMs) {
        Schedule(now, answer);
        m_strikes.push_back({now + std::chrono::milliseconds(*fault.afterMs), fault});
        return;
    }
    // A stall is of what comes in, and in force before the answer that set it off goes
    // out: a client that has that answer cannot get its next request through. What goes
    // out is whole.
    if (fault.kind == FaultKind::Stall) {
        Strike(fault, now);
        Schedule(now, answer);
        return;
    }
    const Bytes part(answer.begin(), answer.begin() + static_cast<long>(std::min(fault.strikeAt, answer.size())));
    if (part.empty())
        BeginStrike(fault, now);
    else
        Schedule(now, part, fault);
}

void Simulator::BeginStrike(const Fault& fault, Clock::time_point now) {
    const bool linegoes = fault.kind == FaultKind::HangUp || fault.kind == FaultKind::Unplug;
    if (linegoes && fault.strikeAt > 0) {
        m_draining = fault;
        m_drainingSince = now;
        return;
    }
    Strike(fault, now);
}

void Simulator::Strike(const Fault& fault, Clock::time_point now) {
    const auto lasting = std::chrono::milliseconds(fault.delayMs);
    switch (fault.kind) {
    case FaultKind::HangUp:
        m_outgoing.clear();
        m_link->HangUp();
        m_bHungUp = true;
        return;
    case FaultKind::Unplug:
        UnplugLine(fault, now);
        return;
    case FaultKind::Silence:
        m_outgoing.clear();
        m_bChatter = false;
        m_bSilent = true;
        m_bSilentForClient = fault.delayMs == 0;
        m_silentUntil = now + lasting;
        m_bSilenceLosesRequests = fault.requestLost;
        return;
    case FaultKind::Stall:
        if (!m_bStalled) m_link->StopInput();
        m_bStalled = true;
        m_stallUntil = now + lasting;
        return;
    case FaultKind::Chatter:
        m_bChatter = true;
        m_chatterUntil = now + lasting;
        m_chatter = fault.garbage.empty() ? Bytes{0xFF} : fault.garbage;
        Schedule(now, m_chatter);
        return;
    default:
        return;
    }
}

void Simulator::UnplugLine(const Fault& fault, Clock::time_point now) {
    if (m_bClientPresent) ClientLeft();   // what was under way goes with the line; the ECU keeps its state
    m_input.clear();
    try {
        m_link->Unplug();
    } catch (const std::runtime_error& e) {
        Report(std::string("cannot come back: ") + e.what());
        m_link->HangUp();
        m_bHungUp = true;
        return;
    }
    m_bUnplugged = true;
    m_plugAt = now + std::chrono::milliseconds(fault.delayMs);
    Report("unplugged");
}

void Simulator::PlugLine() {
    m_bUnplugged = false;
    try {
        m_link->Plug();
    } catch (const std::runtime_error& e) {
        Report(std::string("cannot come back: ") + e.what());
        m_bHungUp = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devicePath = m_link->ClientPath();
        ++m_nReplugs;
    }
    m_changed.notify_all();
    Report("plugged " + m_link->ClientPath());
}

void Simulator::StrikeWhenDue(Clock::time_point now) {
    if (m_draining) {
        const int unread = m_link->ClientHasUnread();
        const auto bound = unread < 0 ? kDrainGuess : kDrainBound;
        if (unread == 0 || now - m_drainingSince >= bound) {
            const Fault fault = *m_draining;
            m_draining.reset();
            Strike(fault, now);
        }
    }
    while (!m_bHungUp) {
        const auto due = std::find_if(m_strikes.begin(), m_strikes.end(), [&](const TimedStrike& s) { return s.due <= now; });
        if (due == m_strikes.end()) return;
        const Fault fault = due->fault;
        m_strikes.erase(due);
        Strike(fault, now);
    }
}

void Simulator::EndTimedFaults(Clock::time_point now) {
    if (m_bChatter && now >= m_chatterUntil) m_bChatter = false;
    if (m_bSilent && !m_bSilentForClient && now >= m_silentUntil) m_bSilent = false;
    if (m_bStalled && now >= m_stallUntil) EndStall();
}

void Simulator::EndStall() {
    m_link->StartInput();
    m_bStalled = false;
}

void Simulator::HoldNothingBack(Clock::time_point now) {
    for (Outgoing& o : m_outgoing) o.due = std::min(o.due, now);
    for (TimedStrike& strike : m_strikes) strike.due = std::min(strike.due, now);
    m_silentUntil = std::min(m_silentUntil, now);
    m_chatterUntil = std::min(m_chatterUntil, now);
    m_stallUntil = std::min(m_stallUntil, now);
}

void Simulator::Log(RequestRecord record) {
    if (m_requestLogFile.is_open()) m_requestLogFile << RequestJson(record) << std::endl;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(std::move(record));
    }
    m_changed.notify_all();
}

void Simulator::Schedule(Clock::time_point due, Bytes bytes, std::optional<Fault> strike) {
    if (bytes.empty()) return;
    const auto at = std::upper_bound(m_outgoing.begin(), m_outgoing.end(), due,
                                     [](Clock::time_point t, const Outgoing& o) { return t < o.due; });
    m_outgoing.insert(at, Outgoing{due, std::move(bytes), std::move(strike)});
}

void Simulator::SendDue(Clock::time_point now) {
    m_bLineFull = false;
    while (!m_outgoing.empty() && m_outgoing.front().due <= now) {
        Bytes& bytes = m_outgoing.front().bytes;
        const long n = m_link->Write(bytes.data(), bytes.size());
        m_bLineFull = n <= 0 || size_t(n) < bytes.size();
        if (n <= 0) return;   // the line is full: try again when it has room
        if (size_t(n) < bytes.size()) {
            bytes.erase(bytes.begin(), bytes.begin() + n);
            return;
        }
        const std::optional<Fault> strike = std::move(m_outgoing.front().strike);
        m_outgoing.pop_front();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nSent;
        }
        m_changed.notify_all();
        if (strike) {
            BeginStrike(*strike, now);
            if (m_bHungUp || m_bSilent || m_draining || m_bUnplugged) return;
        }
    }
}

int Simulator::WaitTimeoutMs(Clock::time_point now) const {
    if (m_bLineFull) return kMaxWaitMs;     // room on the line ends the wait
    if (m_bMoreBroadcasts) return 0;        // the ECU may have more to say at once
    if (m_draining) return kDrainPollMs;     // the client's read ends the wait
    auto wait = std::chrono::milliseconds(kMaxWaitMs);
    if (m_bChatter) wait = kChatterPause;   // the noise goes on
    // Rounded up: waking before something is due would only spin.
    const auto until = [&](Clock::time_point due) {
        wait = std::min(wait, std::max(std::chrono::ceil<std::chrono::milliseconds>(due - now), std::chrono::milliseconds(0)));
    };
    if (!m_outgoing.empty() && !m_bSilent) until(m_outgoing.front().due);
    for (const TimedStrike& strike : m_strikes) until(strike.due);
    if (m_bSilent && !m_bSilentForClient) until(m_silentUntil);
    if (m_bStalled) until(m_stallUntil);
    return static_cast<int>(wait.count());
}

}  // namespace ecusim
