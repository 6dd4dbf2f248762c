#include "sim/Link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/SerialPort.h"

namespace ecusim {

long Link::Read(uint8_t* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::read(Fd(), buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

long Link::Write(const uint8_t* data, size_t size) {
    for (;;) {
        const ssize_t n = ::write(Fd(), data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

namespace {

// Opening and closing the terminal side once puts the master into the "other side
// closed" state, which is how the absence of a client shows from then on.
void TouchTerminal(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

}  // namespace

namespace {

struct Pty {
    int master = -1;
    std::string path;
};

Pty OpenPty() {
    Pty pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty.master < 0) throw std::runtime_error("no pseudo-terminal available");
    char name[128];
    if (grantpt(pty.master) != 0 || unlockpt(pty.master) != 0 || ptsname_r(pty.master, name, sizeof name) != 0) {
        ::close(pty.master);
        throw std::runtime_error("cannot prepare the pseudo-terminal");
    }
    pty.path = name;
    // Raw on the terminal side from the start, so nothing the ECU sends is altered
    // before a client has set the line up itself.
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        termios tio{};
        if (tcgetattr(fd, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
        ::close(fd);
    } else {
        TouchTerminal(pty.path);
    }
    return pty;
}

}  // namespace

PtyLink::PtyLink(std::string linkPath) : m_linkPath(std::move(linkPath)) {
    const Pty pty = OpenPty();
    m_master = pty.master;
    m_path = pty.path;
    try {
        PointLink();
    } catch (const std::runtime_error&) {
        ::close(m_master);
        throw;
    }
}

PtyLink::~PtyLink() {
    HangUp();
    if (m_nextMaster >= 0) ::close(m_nextMaster);
}

bool PtyLink::ClientPresent() {
    if (m_master < 0) return false;
    pollfd p{m_master, 0, 0};
    return poll(&p, 1, 0) == 0 || !(p.revents & POLLHUP);
}

int PtyLink::OpenTerminalSide() const {
    if (m_master < 0) return -1;
    return ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void PtyLink::DropStale() {
    // Bytes already handed to the terminal side wait in its input queue; only a flush
    // from that side reaches them. Its output stays: a client that opened the line since
    // may have written its request.
    const int fd = OpenTerminalSide();
    if (fd >= 0) {
        tcflush(fd, TCIFLUSH);
        ::close(fd);
    }
}

int PtyLink::ClientHasUnread() {
    const int fd = OpenTerminalSide();
    if (fd < 0) return -1;
    // Polling the terminal side first moves what is still on its way into its input queue.
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, 0);
    ::close(fd);
    if (ready < 0) return -1;
    return (p.revents & POLLIN) ? 1 : 0;
}

void PtyLink::StopInput() {
    if (m_stopped >= 0) return;
    m_stopped = OpenTerminalSide();
    if (m_stopped >= 0) tcflow(m_stopped, TCOOFF);
}

void PtyLink::StartInput() {
    if (m_stopped < 0) return;
    tcflow(m_stopped, TCOON);
    ::close(m_stopped);
    m_stopped = -1;
}

void PtyLink::HangUp() {
    StartInput();
    // The name goes first: a client that sees the line gone finds no device by that name.
    if (m_master >= 0 && !m_linkPath.empty()) ::unlink(m_linkPath.c_str());
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
}

void PtyLink::Unplug() {
    // The terminal to come back as is had before this one goes, so its name differs.
    if (m_nextMaster < 0) {
        const Pty next = OpenPty();
        m_nextMaster = next.master;
        m_nextPath = next.path;
    }
    HangUp();
}

void PtyLink::Plug() {
    if (m_master >= 0) return;
    if (m_nextMaster < 0) throw std::runtime_error("the line was hung up for good");
    m_master = m_nextMaster;
    m_path = m_nextPath;
    m_nextMaster = -1;
    PointLink();
}

void PtyLink::PointLink() {
    if (m_linkPath.empty()) return;
    // Made beside it and renamed over it, so the name never points nowhere.
    const std::string temporary = m_linkPath + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(m_path.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), m_linkPath.c_str()) != 0)
        throw std::runtime_error("cannot make " + m_linkPath + " name " + m_path);
}

TtyLink::TtyLink(const std::string& path, unsigned baudRate) : m_path(path), m_baudRate(baudRate) { Plug(); }

TtyLink::~TtyLink() = default;

int TtyLink::Fd() const { return m_port ? m_port->GetFd() : -1; }

void TtyLink::DropStale() {
    if (m_port) tcflush(m_port->GetFd(), TCIOFLUSH);
}

void TtyLink::HangUp() { m_port.reset(); }

void TtyLink::Plug() {
    if (m_port) return;
    m_port = CSerialPort::Open(CString::FromUtf8(m_path));
    if (!m_port) throw std::runtime_error("cannot open " + m_path);
    if (!m_port->SetState(m_baudRate)) throw std::runtime_error("cannot set up " + m_path);
}

int TtyLink::ClientHasUnread() {
    int queued = 0;
    if (!m_port || ioctl(m_port->GetFd(), TIOCOUTQ, &queued) != 0) return -1;
    return queued > 0 ? 1 : 0;
}

}  // namespace ecusim
