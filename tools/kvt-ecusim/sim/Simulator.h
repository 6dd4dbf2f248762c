// The simulated diagnostic interface with its ECU on one serial line.
//
// It answers the protocol inquiry 01 'P' 'T' 04 with 01 'U' <code> 04 itself and hands
// every other request to the ECU of the scenario's protocol. An interface without a code
// (0) hands the inquiry on too: the replay of a debug log that never shows its answer. Like a serial line it
// sends nothing while no client has the line open, and what a client left unread is
// dropped when it closes. Faults of the scenario, and those a test adds, change the
// answers of the requests they match, or strike the line: at a request, part-way through
// its answer, or some time after a request or after the client opened the line.
//
// Run() serves on the caller's thread (the program); Start() on a thread of its own
// (tests, benchmarks). The ECU is only called under one lock, so its state can be read
// from any thread while it serves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/Ecu.h"
#include "sim/Link.h"
#include "sim/Scenario.h"
#include "sim/StateReport.h"

namespace ecusim {

class Simulator {
public:
    static const Bytes kInquiry;   // 01 50 54 04

    // Serves on link, or on a new pseudo-terminal when link is null.
    explicit Simulator(const Scenario& scenario, std::unique_ptr<Link> link = nullptr);
    // The same with another ECU than the scenario's.
    Simulator(const Scenario& scenario, std::unique_ptr<Ecu> ecu, std::unique_ptr<Link> link);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The device a client opens; another one once the interface was unplugged and came back.
    std::string DevicePath() const;

    // Reports for a program to show, set before serving: the handler gets one line of
    // text on the serving thread for each event ("state <path>" once the state file was
    // written; "unplugged" and "plugged <device>" as the interface goes and comes back).
    void SetReportHandler(std::function<void(const std::string&)> handler);
    // Each request goes to path as a line of JSON (RequestJson) as it arrives. Set before
    // serving; throws std::runtime_error when the file cannot be made.
    void SetRequestLogFile(const std::string& path);
    // The ECU's state goes to path (WriteStateFile) on WriteStateSoon() and when serving
    // ends. Set before serving.
    void SetStateFile(const std::string& path);
    // Asks for the state file within one turn of the serving loop; safe in a signal handler.
    void WriteStateSoon() { m_bWriteState = true; }

    // Serves until stop is set or the line was hung up.
    void Run(const std::atomic<bool>& stop);
    void Start();
    void Stop();

    // Thread-safe controls for tests.
    void AddFault(const Fault& fault);
    // Removes every fault of the requests, the scenario's too: the ECU answers as it should
    // from the next request on (what is already held back still goes out).
    void ClearFaults();
    void SetProtocolCode(char code);
    // What the ECU holds now.
    EcuState State() const;
    // Every request received, in order (the inquiry included), with what came of it.
    std::vector<RequestRecord> RequestLog() const;
    // The requests of the log alone.
    std::vector<Bytes> Requests() const;
    void ClearRequests();
    // Waits until at least count requests arrived; false after timeoutMs.
    bool WaitForRequests(size_t count, unsigned timeoutMs) const;
    // Waits until the simulator has taken at least count bytes from the line in all.
    bool WaitForInput(size_t count, unsigned timeoutMs) const;
    // Pieces that went out whole on the line so far: each answer, each part of a cut one,
    // each unasked frame.
    size_t Sent() const;
    // Waits until at least count pieces went out; false after timeoutMs.
    bool WaitForSent(size_t count, unsigned timeoutMs) const;
    // Waits until the simulator has seen count clients leave the line (and dropped what
    // was still to go to them); false after timeoutMs.
    bool WaitForClientsLeft(size_t count, unsigned timeoutMs) const;
    // Waits until the interface came back count times after it was unplugged; false after
    // timeoutMs.
    bool WaitForReplugs(size_t count, unsigned timeoutMs) const;
    // What is held back for later (a late answer, the rest of a cut one) goes out now,
    // so a test need not wait out the delay it set.
    void SendHeldNow();
    // Besides, every fault timed for later strikes now, a timed silence, chatter or stall
    // ends, and an unplugged interface comes back.
    void SkipWaits();
    // Bytes the client sent that were dropped (no request starts with them).
    Bytes DroppedBytes() const;
    // The ECU behind the interface, for tests that drive its unasked traffic through the
    // ECU's own thread-safe controls.
    Ecu& GetEcu() { return *m_ecu; }

private:
    using Clock = std::chrono::steady_clock;
    struct Outgoing {
        Clock::time_point due;
        Bytes bytes;
        std::optional<Fault> strike;   // a fault of the line that strikes once these went out
    };
    struct TimedStrike {
        Clock::time_point due;
        Fault fault;
    };

    void ClientOpened(Clock::time_point now);
    void ClientLeft();
    // What the client that left had sent and the simulator had not read yet goes with it.
    void DropLeftInput(Clock::time_point now);
    void TakeInput(Clock::time_point now);
    void FrameRequests();
    void HandleRequest(const Bytes& request, bool inquiry);
    void Log(RequestRecord record);
    void WriteState();
    void Report(const std::string& line) const;
    bool TakeFault(const Bytes& request, FaultTrigger trigger, Fault& fault);
    // The answer under a fault of the line: what goes out before it strikes.
    void ScheduleLineFault(const Fault& fault, const Bytes& answer, Clock::time_point now);
    // A fault of the line strikes; a hang-up part-way through an answer waits until the
    // client has read the part that went out.
    void BeginStrike(const Fault& fault, Clock::time_point now);
    void Strike(const Fault& fault, Clock::time_point now);
    void StrikeWhenDue(Clock::time_point now);
    void UnplugLine(const Fault& fault, Clock::time_point now);
    void PlugLine();
    void EndTimedFaults(Clock::time_point now);
    void EndStall();
    void HoldNothingBack(Clock::time_point now);
    void Schedule(Clock::time_point due, Bytes bytes, std::optional<Fault> strike = std::nullopt);
    void SendDue(Clock::time_point now);
    int WaitTimeoutMs(Clock::time_point now) const;

    std::unique_ptr<Link> m_link;
    mutable std::mutex m_ecuMutex;   // held around every call into the ECU
    std::unique_ptr<Ecu> m_ecu;
    std::atomic<char> m_protocolCode;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sendHeldNow{false};
    std::atomic<bool> m_skipWaits{false};
    std::atomic<bool> m_bWriteState{false};
    std::thread m_thread;
    const Clock::time_point m_started = Clock::now();

    // Set before serving.
    std::function<void(const std::string&)> m_report;
    std::ofstream m_requestLogFile;
    std::string m_stateFile;

    // Loop state, used only by the serving thread.
    Bytes m_input;
    Clock::time_point m_lastInput{};
    std::deque<Outgoing> m_outgoing;
    bool m_bClientPresent = false;
    bool m_bHungUp = false;
    bool m_bLineFull = false;         // the last send stopped on a full line
    bool m_bMoreBroadcasts = false;   // the ECU had unasked frames last time it was asked
    bool m_bChatter = false;          // a Chatter fault keeps the line busy until m_chatterUntil
    Clock::time_point m_chatterUntil{};
    Bytes m_chatter;
    std::vector<TimedStrike> m_strikes;   // faults of the line waiting for their time
    std::optional<Fault> m_draining;      // a hang-up waiting for the client to read
    Clock::time_point m_drainingSince{};
    bool m_bSilent = false;               // a Silence fault: nothing goes out
    bool m_bSilentForClient = false;      // ... until the client leaves, not until m_silentUntil
    bool m_bSilenceLosesRequests = false;
    Clock::time_point m_silentUntil{};
    bool m_bStalled = false;              // a Stall fault: nothing is taken in until m_stallUntil
    Clock::time_point m_stallUntil{};
    bool m_bUnplugged = false;            // an Unplug fault: the line comes back at m_plugAt
    Clock::time_point m_plugAt{};

    mutable std::mutex m_mutex;   // guards what tests look at and change
    mutable std::condition_variable m_changed;   // input, a request, a piece sent, a client gone
    std::vector<RequestRecord> m_log;
    size_t m_nInput = 0;
    size_t m_nSent = 0;
    size_t m_nClientsLeft = 0;
    size_t m_nReplugs = 0;
    std::string m_devicePath;
    Bytes m_dropped;
    struct ActiveFault {
        Fault fault;
        int skipLeft;
        int countLeft;
    };
    std::vector<ActiveFault> m_faults;
};

}  // namespace ecusim
