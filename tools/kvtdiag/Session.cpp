#include "Session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "InstallationCheck.h"
#include "Language.h"
#include "Output.h"
#include "RememberedSettings.h"
#include "comm/DeviceManager.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"
#include "platform/Bool.h"
#include "platform/FileSystem.h"
#include "platform/HostProfile.h"
#include "session/SessionState.h"

// A host profile that says so, once, when it cannot be written.
class KeptSession::CheckedProfile : public CIniHostProfile {
public:
    CheckedProfile(const std::string& path, bool bCreateFolder)
        : CIniHostProfile(CString::FromUtf8(path), bCreateFolder), m_path(path) {}

    BOOL WriteProfileString(const CString& section, const CString& entry, const CString& value) override {
        const BOOL written = CIniHostProfile::WriteProfileString(section, entry, value);
        if (!written && !m_warned) {
            m_warned = true;
            Warn("the host profile " + m_path + " cannot be written (" + WriteProblem(m_path) + "): \"" +
                 entry.ToUtf8() + "\" of section " + section.ToUtf8() + " is not kept for the next run");
        }
        return written;
    }

    // An entry this run reads as value whatever the file holds; the file is not changed.
    void SetForThisRun(const char* section, const char* entry, const std::string& value) {
        m_runOnly.push_back({CString::FromUtf8(section), CString::FromUtf8(entry), CString::FromUtf8(value)});
    }

protected:
    std::optional<CString> Lookup(const CString& section, const CString& entry) override {
        for (const RunOnlyEntry& given : m_runOnly)
            if (given.section.EqualsNoCase(section) && given.entry.EqualsNoCase(entry)) return given.value;
        return CIniHostProfile::Lookup(section, entry);
    }

private:
    struct RunOnlyEntry {
        CString section, entry, value;
    };
    std::string m_path;
    bool m_warned = false;
    std::vector<RunOnlyEntry> m_runOnly;   // set before the library runs, only read after
};

namespace {

constexpr int kLongestAnswerWindowMs = 60000;

// KVTDIAG_ANSWER_WINDOW: how long (ms) each attempt of the serial-line, length-framed and
// eQV protocols waits for an answer to begin, for an interface slower than the library's
// own windows allow; unset, those stay.
std::optional<int> AnswerWindowFromEnvironment() {
    const char* text = std::getenv("KVTDIAG_ANSWER_WINDOW");
    if (!text) return std::nullopt;
    const char* end = text + std::strlen(text);
    int ms = 0;
    const auto [at, error] = std::from_chars(text, end, ms);
    if (error != std::errc() || at != end || ms < 1 || ms > kLongestAnswerWindowMs)
        throw CommandFailure("KVTDIAG_ANSWER_WINDOW is '" + std::string(text) + "': give milliseconds from 1 to " +
                                 std::to_string(kLongestAnswerWindowMs),
                             std::nullopt, kExitUsage);
    return ms;
}

// A setting the command line gives for this run only, and its text.
using VehicleText = std::pair<const RememberedSetting*, std::string>;

// The serial number and customer of --serial and --customer; throws CommandFailure (exit
// 2) for a text that cannot stand in a log's name.
std::vector<VehicleText> VehicleOfThisRun(const GlobalOptions& global) {
    std::vector<VehicleText> given;
    for (const auto& [key, text] : {std::pair{"serial", &global.serial}, std::pair{"customer", &global.customer}}) {
        if (!*text) continue;
        if (const std::string problem = VehicleTextProblem(**text); !problem.empty())
            throw CommandFailure("--" + std::string(key) + " '" + **text + "' cannot name the vehicle in log files: " +
                                     problem,
                                 std::nullopt, kExitUsage);
        given.emplace_back(&FindRememberedSetting(key), **text);
    }
    return given;
}

}  // namespace

std::string WriteProblem(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return "it is a folder";
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!std::filesystem::is_directory(folder, error)) return "its folder " + folder.string() + " does not exist";
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return "the write failed";
}

KeptSession::KeptSession(const GlobalOptions& global) {
    const std::optional<int> answerWindow = AnswerWindowFromEnvironment();
    const std::vector<VehicleText> vehicle = VehicleOfThisRun(global);
    m_profilePath = HostProfilePath(global);
    // A folder the user named is never created behind their back; the default one is ours.
    m_profile = std::make_unique<CheckedProfile>(m_profilePath, global.profile.empty());
    for (const auto& [setting, text] : vehicle) {
        m_profile->SetForThisRun(setting->section, setting->entry, text);
        if (setting->emptied) m_profile->SetForThisRun(setting->section, setting->emptied, "");
    }
    // KVTLL_HOME the library takes itself, and says so when it holds no installation.
    if (const std::optional<ChosenValue> install = ChooseInstallation(global, *m_profile, m_profilePath);
        install && install->source != "KVTLL_HOME") {
        std::error_code error;
        if (!std::filesystem::is_directory(install->value, error))
            throw CommandFailure("the installation folder " + install->value + " (" + install->source +
                                 ") does not exist");
        SetModuleFolder(CString::FromUtf8(install->value));
    }
    SetHostProfile(m_profile.get());
    CLogicalManager::GetInstance();
    if (const std::optional<ChosenValue> lang = ChooseLanguage(global, *m_profile, m_profilePath))
        UseLanguage(CheckedLanguage(lang->value, lang->source, CPathInfo::GetInstance()->GetBaseFolder().ToUtf8()));
    if (answerWindow) {
        CSessionState& state = CSessionState::Get();
        state.SetSerialAnswerWindow(*answerWindow);
        state.SetFramedHeaderWindow(*answerWindow);
    }
}

KeptSession::~KeptSession() {
    m_watch.reset();
    // Stops the read thread and closes the port before the profile goes.
    delete CLogicalManager::GetExistingInstance();
    CPathInfo::DestroyInstance();
    SetHostProfile(nullptr);
    if (m_lockFd >= 0) ::close(m_lockFd);
}

Session::Session(const GlobalOptions& global)
    : m_global(global), m_owned(global.kept ? nullptr : std::make_unique<KeptSession>(global)),
      m_state(global.kept ? *global.kept : *m_owned) {}

Session::~Session() {
    if (m_owned) return;
    // What this command asked of the kept line watch ends with it.
    SetActivity({});
    SetAtRisk({});
    SetStopRequest(nullptr);
}

CLogicalManager& Session::Manager() { return *CLogicalManager::GetInstance(); }

IHostProfile& Session::Profile() { return *m_state.m_profile; }

std::string Session::BaseFolder() const { return CPathInfo::GetInstance()->GetBaseFolder().ToUtf8(); }

std::string Session::DebugLogPath() const { return (std::filesystem::path(BaseFolder()) / "DeviceDebug.log").string(); }

void Session::LoadCatalogue() {
    if (m_state.m_bCatalogueLoaded) return;
    const CString listFile = CPathInfo::GetInstance()->GetProductListFile();
    if (const std::string problem = XmlFileProblem(listFile); !problem.empty())
        throw CommandFailure("the product list " + listFile.ToUtf8() + " " + problem +
                             (problem == "is missing" ? " (is " + BaseFolder() +
                                                            " an installation? name one with --install or KVTLL_HOME)"
                                                      : ""));
    Manager().InitialUpdate();
    m_state.m_bCatalogueLoaded = true;
}

const PortChoice& Session::UsePort() {
    KeptSession& state = m_state;
    if (state.m_bPortInUse) return state.m_port;
    state.m_port = ChoosePort(m_global, *state.m_profile, state.m_profilePath);
    // The library starts its debug log afresh on every run (keeping the last runs' logs)
    // unless another run holds it locked; this run then locks the new log as its own, so a
    // second run on the same installation neither moves nor cuts it.
    CDeviceManager::GetInstance();
    const std::string log = DebugLogPath();
    if (state.m_lockFd < 0) {
        state.m_lockFd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (state.m_lockFd < 0)
            Warn("the debug log " + log + " cannot be written (" + WriteProblem(log) +
                 "): this run's exchanges go unlogged");
        else if (flock(state.m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            ::close(std::exchange(state.m_lockFd, -1));
            throw CommandFailure("the installation " + BaseFolder() + " is in use by another kvtdiag run, which logs to " +
                                 log + "; wait for it to end, or work on a copy of the installation (--install)");
        }
    }
    if (const std::string problem = PortOpenProblem(state.m_port); !problem.empty()) throw CommandFailure(problem);
    state.m_watch = std::make_unique<LineWatch>(state.m_port.device);   // before the library starts threads
    CDeviceManager::GetInstance()->SetPortNo(CString::FromUtf8(state.m_port.device));
    state.m_bPortInUse = true;
    return state.m_port;
}

void Session::RememberPort() {
    const PortChoice& used = m_state.m_port;
    if (used.source.rfind("host profile", 0) == 0) return;   // kept already
    const RememberedSetting& port = FindRememberedSetting("port");
    const CString section = CString::FromUtf8(port.section), entry = CString::FromUtf8(port.entry);
    if (m_state.m_profile->GetProfileString(section, entry).ToUtf8() != used.name)
        m_state.m_profile->WriteProfileString(section, entry, CString::FromUtf8(used.name));
}

void Session::SetActivity(std::string activity) {
    if (m_state.m_watch) m_state.m_watch->SetActivity(std::move(activity));
}

void Session::SetAtRisk(std::string atRisk) {
    if (m_state.m_watch) m_state.m_watch->SetAtRisk(std::move(atRisk));
}

void Session::SetStopRequest(std::atomic<bool>* pStop, LineWatch::StopMode mode) {
    if (m_state.m_watch) m_state.m_watch->SetStopRequest(pStop, mode);
}

std::string Session::StopSignalName() const {
    return m_state.m_watch ? m_state.m_watch->StopSignalName() : std::string("Ctrl-C");
}

int Session::StopExitCode() const { return m_state.m_watch ? m_state.m_watch->StopExitCode() : kExitSignalBase + SIGINT; }
