// The library's process-wide state for the run of one command, set up in one place and
// torn down by the destructor, also when the command returns early or throws: the manager
// goes first (its read thread stops and the port closes), then the paths and the host
// profile.
//
//   Session session(global);                  // installation and host profile
//   session.LoadCatalogue();                  // product list checked, then read
//   const PortChoice& port = session.UsePort();   // for commands that talk to an ECU
//   ... session.Manager().UpdateTargetProtocol() ...
//
// Only one Session may exist at a time (the library's state is process-wide). Several
// commands in one process (kvtdiag batch) share one KeptSession: a Session made while
// GlobalOptions::kept is set works on it and leaves it standing, the port open and the
// start-up done, for the next command.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "Command.h"
#include "LineWatch.h"
#include "PortCheck.h"

class CLogicalManager;
class IHostProfile;

// The library's state that a Session works on: installation, host profile, manager, port
// and line watch. Torn down by its destructor: the manager first (its read thread stops
// and the port closes), then the paths and the host profile.
class KeptSession {
public:
    explicit KeptSession(const GlobalOptions& global);
    ~KeptSession();
    KeptSession(const KeptSession&) = delete;
    KeptSession& operator=(const KeptSession&) = delete;

    // The start-up done stands no longer (a command failed, or left the line in another
    // state): the next command that works on the ECU starts up again.
    void ForgetDiagnosis() { m_bDiagnosisStarted = false; }

    // Between two commands of a host that outlives them (kvtdiag serve), the line watch
    // leaves the signals to the host and ends nothing (LineWatch::SetBetweenCommands).
    void SetBetweenCommands(bool bBetween) {
        if (m_watch) m_watch->SetBetweenCommands(bBetween);
    }
    // The port in use went away, or its name leads to another device now: the session
    // stands no longer.
    bool LineLost() const { return m_watch && m_watch->LineLost(); }

private:
    friend class Session;
    class CheckedProfile;

    std::string m_profilePath;
    std::unique_ptr<CheckedProfile> m_profile;
    int m_lockFd = -1;
    bool m_bCatalogueLoaded = false;
    bool m_bPortInUse = false;
    bool m_bDiagnosisStarted = false;
    PortChoice m_port;
    std::unique_ptr<LineWatch> m_watch;
};

class Session {
public:
    // Points the library at the host profile (--profile, or the default one), at the
    // installation and at the language of the model texts (from the command line, the
    // environment or the profile: RememberedSettings.h), and gives the log files the
    // vehicle's serial number and customer of --serial and --customer for this run, unless
    // global.kept already does. Throws CommandFailure when the installation chosen is no
    // folder, or a language or vehicle text is refused.
    explicit Session(const GlobalOptions& global);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CLogicalManager& Manager();
    IHostProfile& Profile();
    const std::string& ProfilePath() const { return m_state.m_profilePath; }
    std::string BaseFolder() const;
    std::string DebugLogPath() const;

    // Checks the product list and reads it into the catalogue, with the installed product
    // folders, once per run; throws CommandFailure naming the file and the reason.
    void LoadCatalogue();

    // For a command that talks to an ECU: keeps other kvtdiag runs off this installation's
    // debug log, chooses the port, checks that it opens and hands it to the device manager.
    // From then on Ctrl-C and an interface that goes away end the run at once (LineWatch.h).
    // Throws CommandFailure with the cause (exit 2 when no port was given). A port already
    // in use stays in use.
    const PortChoice& UsePort();

    // After a start-up on the port of UsePort found the ECU: keeps the port in the host
    // profile for the next run, unless it came from there. Never after a failed one.
    void RememberPort();

    // Whether the start-up of a diagnosis (Startup.h) was done on the port in use, and the
    // model it loaded still stands.
    bool DiagnosisStarted() const { return m_state.m_bDiagnosisStarted; }
    void SetDiagnosisStarted(bool bStarted) { m_state.m_bDiagnosisStarted = bStarted; }

    // What the run does now, named when it is interrupted ("the start-up").
    void SetActivity(std::string activity);
    // What the run would leave in the ECU if it ended now, said when it ends at once (the
    // interface gone, a signal outside a stop request); empty: nothing.
    void SetAtRisk(std::string atRisk);
    // After UsePort: Ctrl-C sets *pStop once before it ends the run (LineWatch::SetStopRequest).
    void SetStopRequest(std::atomic<bool>* pStop, LineWatch::StopMode mode = LineWatch::StopMode::SecondEndsAtOnce);
    // The signal that set the stop request, as a person names it ("Ctrl-C", "SIGHUP").
    std::string StopSignalName() const;
    // The exit code of a run a stop signal ended (130 for Ctrl-C).
    int StopExitCode() const;

private:
    const GlobalOptions& m_global;
    std::unique_ptr<KeptSession> m_owned;   // none while a kept one is shared
    KeptSession& m_state;
};

// Why a file cannot be written, for a warning ("it is a folder", "Read-only file system").
std::string WriteProblem(const std::string& path);
