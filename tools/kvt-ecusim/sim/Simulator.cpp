#include "sim/Simulator.h"

#include <poll.h>

#include <algorithm>
#include <stdexcept>

namespace ecusim {

namespace {

constexpr auto kNoClientPause = std::chrono::milliseconds(2);
constexpr int kMaxWaitMs = 20;
// A piece of a request that is not completed within this time is dropped, so one
// broken frame does not block the line.
constexpr auto kPartialRequestLife = std::chrono::milliseconds(300);
// A chattering line sends its noise again after this pause.
constexpr auto kChatterPause = std::chrono::milliseconds(1);

}  // namespace

const Bytes Simulator::kInquiry{0x01, 'P', 'T', 0x04};

Simulator::Simulator(const Scenario& scenario, std::unique_ptr<Link> link)
    : m_link(link ? std::move(link) : std::make_unique<PtyLink>()),
      m_ecu(CreateEcu(scenario)),
      m_protocolCode(scenario.protocolCode) {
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

void Simulator::SendHeldNow() { m_sendHeldNow = true; }

Bytes Simulator::DroppedBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

void Simulator::Run(const std::atomic<bool>& stop) {
    while (!stop && !m_stop && !m_bHungUp) {
        if (m_bWriteState.exchange(false)) WriteState();
        const bool present = m_link->ClientPresent();
        if (m_bClientPresent && !present) ClientLeft();
        m_bClientPresent = present;
        if (!present) {
            std::this_thread::sleep_for(kNoClientPause);
            continue;
        }

        // A full line is waited on for room rather than polled in a busy loop.
        pollfd p{m_link->Fd(), static_cast<short>(m_bLineFull ? POLLIN | POLLOUT : POLLIN), 0};
        poll(&p, 1, WaitTimeoutMs(Clock::now()));
        auto now = Clock::now();
        if (m_sendHeldNow.exchange(false))
            for (Outgoing& o : m_outgoing) o.due = std::min(o.due, now);   // the order stays
        if (p.revents & POLLIN) TakeInput(now);
        FrameRequests();
        if (!m_input.empty() && now - m_lastInput > kPartialRequestLife) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dropped.insert(m_dropped.end(), m_input.begin(), m_input.end());
            m_input.clear();
        }
        if (m_bHungUp) break;
        now = Clock::now();
        if (m_bChatter && now >= m_chatterUntil) m_bChatter = false;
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

void Simulator::ClientLeft() {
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

bool Simulator::TakeFault(const Bytes& request, bool inquiry, Fault& fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->fault.onInquiry != inquiry) continue;
        if (!inquiry && !it->fault.match.IsEmpty() && !it->fault.match.Matches(request)) continue;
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
    Fault fault;
    const bool faulty = TakeFault(request, inquiry, fault);
    if (faulty) record.fault = FaultKindName(fault.kind);
    record.reachedEcu = !(faulty && fault.requestLost);
    Bytes refusal;
    if (inquiry) {
        record.answer = {0x01, 'U', static_cast<uint8_t>(m_protocolCode.load()), 0x04};
        refusal = {0x01, 0x15, 0x04};
    } else if (!record.reachedEcu) {
        std::lock_guard<std::mutex> lock(m_ecuMutex);
        refusal = m_ecu->Refusal(request);
    } else {
        std::lock_guard<std::mutex> lock(m_ecuMutex);
        const EcuState before = m_ecu->State();
        record.answer = m_ecu->Answer(request);
        record.changes = ChangesBetween(before, m_ecu->State());
        if (faulty && fault.kind == FaultKind::Refuse) refusal = m_ecu->Refusal(request);
    }
    const Bytes answer = record.answer;
    Log(std::move(record));

    const auto now = Clock::now();
    if (!faulty) {
        if (!answer.empty()) Schedule(now, answer);
        return;
    }
    switch (fault.kind) {
    case FaultKind::NoAnswer:
        return;
    case FaultKind::Late:
        Schedule(now + std::chrono::milliseconds(fault.delayMs), answer);
        return;
    case FaultKind::Garbage: {
        Bytes bytes = fault.garbage.empty() ? Bytes{0x04, 0xFF} : fault.garbage;
        bytes.insert(bytes.end(), answer.begin(), answer.end());
        Schedule(now, bytes);
        return;
    }
    case FaultKind::Cut: {
        const size_t at = std::min(fault.cutAt, answer.size());
        Schedule(now, Bytes(answer.begin(), answer.begin() + static_cast<long>(at)));
        Schedule(now + std::chrono::milliseconds(fault.delayMs), Bytes(answer.begin() + static_cast<long>(at), answer.end()));
        return;
    }
    case FaultKind::Refuse:
        Schedule(now, refusal);
        return;
    case FaultKind::Chatter:
        m_bChatter = true;
        m_chatterUntil = now + std::chrono::milliseconds(fault.delayMs);
        m_chatter = fault.garbage.empty() ? Bytes{0xFF} : fault.garbage;
        Schedule(now, m_chatter);
        return;
    case FaultKind::HangUp:
        m_outgoing.clear();
        m_link->HangUp();
        m_bHungUp = true;
        return;
    }
}

void Simulator::Log(RequestRecord record) {
    if (m_requestLogFile.is_open()) m_requestLogFile << RequestJson(record) << std::endl;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(std::move(record));
    }
    m_changed.notify_all();
}

void Simulator::Schedule(Clock::time_point due, Bytes bytes) {
    if (bytes.empty()) return;
    const auto at = std::upper_bound(m_outgoing.begin(), m_outgoing.end(), due,
                                     [](Clock::time_point t, const Outgoing& o) { return t < o.due; });
    m_outgoing.insert(at, Outgoing{due, std::move(bytes)});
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
        m_outgoing.pop_front();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nSent;
        }
        m_changed.notify_all();
    }
}

int Simulator::WaitTimeoutMs(Clock::time_point now) const {
    if (m_bLineFull) return kMaxWaitMs;     // room on the line ends the wait
    if (m_bMoreBroadcasts) return 0;        // the ECU may have more to say at once
    auto wait = std::chrono::milliseconds(kMaxWaitMs);
    if (m_bChatter) wait = kChatterPause;   // the noise goes on
    if (!m_outgoing.empty()) {
        // Rounded up: waking before the answer is due would only spin.
        const auto due = std::chrono::ceil<std::chrono::milliseconds>(m_outgoing.front().due - now);
        wait = std::min(wait, std::max(due, std::chrono::milliseconds(0)));
    }
    return static_cast<int>(wait.count());
}

}  // namespace ecusim
