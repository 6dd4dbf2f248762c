#include "LineWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "Command.h"
#include "Output.h"

namespace {

// Ends the process without touching stdio: the main thread may be stuck in a write to the
// output, holding its lock. ThreadSanitizer's _exit flushes stdio first and would wait for
// that lock, so its builds leave by the system call itself.
[[noreturn]] void ExitAtOnce(int code) {
#if defined(__SANITIZE_THREAD__)
    ::syscall(SYS_exit_group, code);
#endif
    _exit(code);
}

// Every signal that ends a process by default and can be caught is taken like Ctrl-C, so
// that a closed terminal (SIGHUP), a quit key, a timer or a signal sent by another program
// cannot leave the ECU changed. Not those that report a fault of the program itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT): after one of them nothing the
// program would still do can be trusted.
constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                                SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGXCPU, SIGXFSZ, SIGSTKFLT};

bool IsStopSignal(int signal) {
    if (signal <= 0) return false;
    const sigset_t set = StopSignals();
    return sigismember(&set, signal) == 1;
}

// A pseudo-terminal keeps its exclusive mode past the last close; clear it on every
// descriptor of ours that leads to the device, so that the next program can open it.
void ReleaseExclusive(const std::string& device) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError).string() != device) continue;
        ioctl(std::stoi(entry.path().filename().string()), TIOCNXCL);
    }
}

}  // namespace

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) sigaddset(&set, signal);
    // The real-time signals, which end a process too.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
    return set;
}

std::string SignalName(int signal) {
    if (signal == SIGINT) return "Ctrl-C";
    if (signal >= SIGRTMIN && signal <= SIGRTMAX)
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

LineWatch::LineWatch(std::string device) : m_device(std::move(device)) {
    struct stat st{};
    if (stat(m_device.c_str(), &st) == 0) m_openedDevice = st.st_rdev;
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_thread = std::thread(&LineWatch::Watch, this);
}

LineWatch::~LineWatch() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void LineWatch::SetBetweenCommands(bool bBetween) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_bBetween = bBetween;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_bBetween || !m_bTakingSignals; });
}

bool LineWatch::LineLost() { return m_bLost || DeviceChanged(); }

bool LineWatch::DeviceChanged() const {
    struct stat st{};
    return stat(m_device.c_str(), &st) != 0 || st.st_rdev != m_openedDevice;
}

std::string LineWatch::StopSignalName() const {
    return SignalName(m_stopSignal.load());
}

void LineWatch::SetActivity(std::string activity) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_activity = std::move(activity);
}

void LineWatch::SetAtRisk(std::string atRisk) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_atRisk = std::move(atRisk);
}

std::string LineWatch::Activity() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_activity.empty() ? std::string("the command") : m_activity;
}

void LineWatch::Watch() {
    const std::chrono::milliseconds tick(100);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (m_bBetween) {
            m_changed.wait_for(lock, tick, [this] { return !m_bBetween || m_stop; });
            if (m_bBetween && DeviceChanged()) m_bLost = true;
            continue;
        }
        m_bTakingSignals = true;
        lock.unlock();
        WatchCommand(tick);
        lock.lock();
        m_bTakingSignals = false;
        m_changed.notify_all();
    }
}

void LineWatch::WatchCommand(std::chrono::milliseconds tick) {
    const sigset_t set = StopSignals();
    const timespec wait{0, static_cast<long>(std::chrono::nanoseconds(tick).count())};
    const int signal = sigtimedwait(&set, nullptr, &wait);
    std::atomic<bool>* pStop = m_pStopRequest.load();
    const bool bFinishFirst = m_stopMode == StopMode::FinishFirst;
    const bool bStop = IsStopSignal(signal);
    if (bStop && pStop && !pStop->exchange(true)) {
        m_stopSignal = signal;
        // A failed write of this note (stderr on a closed pipe) changes nothing: SIGPIPE is
        // ignored, and the run goes on to leave the ECU as it should be.
        std::cerr << "kvtdiag: stopping after " << Activity()
                  << (bFinishFirst ? " (the ECU is left as it should be first)\n" : " (Ctrl-C again ends at once)\n");
        return;
    }
    if (bStop && pStop && bFinishFirst) {
        std::cerr << "kvtdiag: still finishing " << Activity() << "; it ends on its own\n";
        return;
    }
    if (bStop)
        End("interrupted (" + SignalName(signal) + "): " + Activity() + " was not finished; the port " + m_device +
                " is closed",
            kExitSignalBase + signal);
    struct stat st{};
    if (!m_stop && stat(m_device.c_str(), &st) != 0)
        End("the interface went away: " + m_device + " disappeared during " + Activity() +
            " (unplugged, or the program serving it ended)");
}

void LineWatch::End(const std::string& message, int exitCode) {
    ReleaseExclusive(m_device);
    std::string atRisk;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        atRisk = m_atRisk;
    }
    const int code = FinishRunNow(atRisk.empty() ? message : message + "; " + atRisk, exitCode);
    // The main thread is inside the library and cannot be unwound from here; the kernel
    // closes the port and drops its lock.
    ExitAtOnce(code);
}
