/*
 * Drives a POSIX terminal device as a serial port: it turns a port name into a device path, opens
 * the device exclusively, sets the line to raw 8N1, and reads and writes under millisecond
 * time-outs. Each public call records its result in a thread-local last-error slot, either through
 * Fail or by resetting the slot directly. The descriptor is non-blocking. Read and Write loop on
 * read/write, and when nothing can move they wait in WaitReady, which calls ppoll until the nearer
 * deadline on the steady clock. The time-outs sit behind a mutex, and Read and Write take one copy
 * of them at the start of each call. Open keeps the device's existing line settings until SetState
 * applies raw mode.
 */
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

// Per-thread, so a failure on one thread never overwrites the value another thread reads back from
// GetLastError.
thread_local DWORD t_lastError = SERIAL_ERROR_NONE;

using Clock = std::chrono::steady_clock;

// Stores the code and returns false, so that a bool method can end with return Fail(code).
bool Fail(DWORD error) {
    t_lastError = error;
    return false;
}

// errno of a failed read or write on an open port.
DWORD IoError(int err) {
    // These errno values are treated as the device or its far end having disappeared; any other
    // errno becomes a generic I/O failure.
    switch (err) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE:
        return SERIAL_ERROR_PORT_GONE;
    default:
        return SERIAL_ERROR_IO;
    }
}

// Permission errors are reported as SERIAL_ERROR_PORT_GONE, which shares its number with the
// access-denied code the header describes.
DWORD OpenError(int err) {
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return SERIAL_ERROR_NOT_FOUND;
    case EACCES:
    case EPERM:
        return SERIAL_ERROR_PORT_GONE;
    case EBUSY:
        return SERIAL_ERROR_IN_USE;
    default:
        return SERIAL_ERROR_IO;
    }
}

// Accepts "COM" in any case followed by decimal digits only, so "com12" gives 12, while "COM",
// "COM0" and "COMx" are rejected. Refusing once number exceeds 100000 keeps number * 10 + digit
// well within int.
bool IsComName(const CString& name, int& number) {
    if (name.GetLength() < 4 || name.Left(3).CompareNoCase(u"COM") != 0) return false;
    number = 0;
    for (int i = 3; i < name.GetLength(); ++i) {
        const char16_t c = name[i];
        if (c < u'0' || c > u'9' || number > 100000) return false;
        number = number * 10 + (c - u'0');
    }
    return number >= 1;
}

// Only these rates map to a speed. B0 marks an unsupported rate, and SetState turns it into
// SERIAL_ERROR_BAD_RATE.
speed_t SpeedFor(DWORD baudRate) {
    switch (baudRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

// Waits for the port to become ready for events, at most until deadline (none: no
// limit). Returns the poll revents, 0 on time-out.
short WaitReady(int fd, short events, const Clock::time_point* deadline) {
    // The remaining time is recomputed on every pass, so a wait that EINTR interrupts resumes with
    // only the time still left. Any other ppoll failure is reported as POLLERR, which callers
    // handle like a device error.
    for (;;) {
        timespec ts{};
        timespec* limit = nullptr;
        if (deadline) {
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero()) return 0;
            // For example, 1500 ms left becomes tv_sec 1 and tv_nsec 500000000.
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            ts.tv_sec = static_cast<time_t>(ns / 1000000000);
            ts.tv_nsec = static_cast<long>(ns % 1000000000);
            limit = &ts;
        }
        pollfd p{fd, events, 0};
        const int r = ppoll(&p, 1, limit, nullptr);
        if (r > 0) return p.revents;
        if (r == 0) return 0;
        if (errno != EINTR) return POLLERR;
    }
}

// A total of 0 yields from itself. Callers treat a zero total as "no limit" and never wait on that
// value.
Clock::time_point After(Clock::time_point from, uint64_t ms) {
    return from + std::chrono::milliseconds(ms);
}

}  // namespace

DWORD CSerialPort::GetLastError() { return t_lastError; }
void CSerialPort::SetLastError(DWORD error) { t_lastError = error; }

// The order of checks matters: an explicit "/" path wins over the environment, the environment
// wins over the COM rule, and the /dev/<name> fallback comes last.
CString CSerialPort::DevicePath(const CString& name) {
    CString bare(name);
    if (bare.Left(4) == CString(u"\\\\.\\")) bare = bare.Mid(4);
    if (bare.IsEmpty()) return CString();
    if (bare[0] == u'/') return bare;

    // "com1" looks up KVTLL_PORT_COM1. A variable that is set but empty counts as unset.
    CString variable(u"KVTLL_PORT_");
    variable += CString(bare).MakeUpper();
    if (const char* mapped = std::getenv(variable.ToUtf8().c_str()); mapped && *mapped)
        return CString::FromUtf8(mapped);

    int number = 0;
    if (IsComName(bare, number)) {
        CString path;
        // COM numbers start at 1 and ttyS numbers start at 0, so COM1 becomes /dev/ttyS0 and COM4
        // becomes /dev/ttyS3.
        path.Format(u"/dev/ttyS%d", number - 1);
        return path;
    }
    // Refusing separators and dot entries keeps the result a direct child of /dev.
    if (bare.Find(u'/') >= 0 || bare.Find(u'\\') >= 0 || bare == CString(u".") || bare == CString(u".."))
        return CString();
    return CString(u"/dev/") + bare;
}

std::unique_ptr<CSerialPort> CSerialPort::Open(const CString& name) {
    const CString path = DevicePath(name);
    if (path.IsEmpty()) {
        Fail(SERIAL_ERROR_NOT_FOUND);
        return nullptr;
    }
    // O_NONBLOCK means neither the open nor any later read or write blocks, because every wait
    // goes through WaitReady. O_NOCTTY stops the port from becoming the process's controlling
    // terminal.
    const int fd = ::open(path.ToUtf8().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(OpenError(errno));
        return nullptr;
    }
    struct stat st{};
    // Regular files, pipes and character devices that are not terminals are rejected before any
    // setting is touched. Every failure path closes fd, so nothing leaks.
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) {
        ::close(fd);
        Fail(SERIAL_ERROR_NOT_A_PORT);
        return nullptr;
    }
    // The non-blocking lock fails at once when another descriptor holds it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        Fail(SERIAL_ERROR_IN_USE);
        return nullptr;
    }
    ioctl(fd, TIOCEXCL);
    // Until SetState, keep whatever line settings the device has, but make an empty
    // non-blocking read fail with EAGAIN (a read of 0 bytes then means a hang-up).
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &tio);
    }
    // The error slot is cleared only once every check has passed.
    t_lastError = SERIAL_ERROR_NONE;
    return std::unique_ptr<CSerialPort>(new CSerialPort(fd, path));
}

CSerialPort::~CSerialPort() {
    // A pseudo-terminal keeps its exclusive flag past the last close; clear it so the
    // next program (or our own reopen) can open the line again.
    ioctl(m_fd, TIOCNXCL);
    // The exclusive flag is cleared before unlocking and closing, while m_fd is still valid.
    flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

bool CSerialPort::SetState(DWORD baudRate) {
    const speed_t speed = SpeedFor(baudRate);
    // The rate is checked before anything is changed, so an unsupported rate leaves the line as it
    // was.
    if (speed == B0) return Fail(SERIAL_ERROR_BAD_RATE);
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0) return Fail(IoError(errno));
    cfmakeraw(&tio);
    // Sets 8 data bits, no parity, one stop bit and no hardware flow control. CLOCAL makes the
    // line ignore modem status.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // With no byte buffered a non-blocking read then fails with EAGAIN, so that a read
    // of 0 bytes means only one thing: the line was hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // Input and output always run at the same speed.
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) return Fail(IoError(errno));
    // Pseudo-terminals have no modem lines; the call fails there and that is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(m_fd, TIOCMBIC, &lines);
    // The rate is recorded only after tcsetattr succeeds. Until the first success GetBaudRate
    // returns 0.
    m_dwBaudRate = baudRate;
    t_lastError = SERIAL_ERROR_NONE;
    return true;
}

DWORD CSerialPort::GetBaudRate() const { return m_dwBaudRate; }

// A call to Read or Write that is already running keeps the time-outs it copied at its start; only
// later calls see the new values.
bool CSerialPort::SetTimeouts(const CommTimeouts& timeouts) {
    std::lock_guard<std::mutex> lock(m_timeoutsMutex);
    m_timeouts = timeouts;
    t_lastError = SERIAL_ERROR_NONE;
    return true;
}

CommTimeouts CSerialPort::GetTimeouts() const {
    std::lock_guard<std::mutex> lock(m_timeoutsMutex);
    return m_timeouts;
}

// Makes a single read attempt. EAGAIN counts as success with *read 0. Because VMIN is 1, a read
// that returns 0 bytes can only mean a hang-up.
bool CSerialPort::ReadAvailable(void* buffer, DWORD toRead, DWORD* read) {
    *read = 0;
    t_lastError = SERIAL_ERROR_NONE;
    if (toRead == 0) return true;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, toRead);
        if (n > 0) {
            *read = static_cast<DWORD>(n);
            return true;
        }
        if (n == 0) return Fail(SERIAL_ERROR_PORT_GONE);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        return Fail(IoError(errno));
    }
}

bool CSerialPort::Read(void* buffer, DWORD toRead, DWORD* read) {
    *read = 0;
    t_lastError = SERIAL_ERROR_NONE;
    if (toRead == 0) return true;
    const CommTimeouts t = GetTimeouts();
    const auto start = Clock::now();

    // Immediate mode returns what the first read got, even 0 bytes, without ever waiting.
    const bool immediate = t.ReadIntervalTimeout == SERIAL_MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                           t.ReadTotalTimeoutConstant == 0;
    // Any-byte mode returns after the first chunk that arrives, or after the constant alone,
    // because the multiplier is ignored.
    const bool anyByte = t.ReadIntervalTimeout == SERIAL_MAXDWORD && t.ReadTotalTimeoutMultiplier == SERIAL_MAXDWORD &&
                         t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < SERIAL_MAXDWORD;
    // Any-byte mode already stops at the first byte, so it never also applies an interval limit.
    const bool useInterval = !anyByte && t.ReadIntervalTimeout > 0 && t.ReadIntervalTimeout != SERIAL_MAXDWORD;
    // The 64-bit product cannot overflow. For example, multiplier 10, constant 100 and toRead 8
    // give 180 ms.
    const uint64_t total = anyByte ? t.ReadTotalTimeoutConstant
                                   : uint64_t(t.ReadTotalTimeoutMultiplier) * toRead + t.ReadTotalTimeoutConstant;
    const bool useTotal = total > 0;
    const auto totalDeadline = After(start, total);

    auto* bytes = static_cast<unsigned char*>(buffer);
    DWORD got = 0;
    Clock::time_point lastByte{};
    for (;;) {
        const ssize_t n = ::read(m_fd, bytes + got, toRead - got);
        if (n > 0) {
            got += static_cast<DWORD>(n);
            lastByte = Clock::now();
            // A read can return fewer bytes than asked, so the loop reads again for the rest
            // without waiting.
            if (got == toRead || anyByte) break;
            continue;
        }
        if (n == 0) {   // end of file on a terminal: the other side hung up
            *read = got;
            return Fail(SERIAL_ERROR_PORT_GONE);
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            *read = got;
            return Fail(IoError(errno));
        }
        if (immediate) break;

        // Nothing buffered: wait for the nearer of the two deadlines.
        Clock::time_point deadline{};
        bool limited = false;
        if (useTotal) {
            deadline = totalDeadline;
            limited = true;
        }
        // The interval counts only after the first byte and is measured from the most recent byte.
        // For example, with a total deadline at start+180, the last byte at start+50 and an
        // interval of 20, the wait ends at start+70.
        if (useInterval && got > 0) {
            const auto intervalEnd = After(lastByte, t.ReadIntervalTimeout);
            if (!limited || intervalEnd < deadline) deadline = intervalEnd;
            limited = true;
        }
        // When neither limit applies, the wait has no end.
        const short revents = WaitReady(m_fd, POLLIN, limited ? &deadline : nullptr);
        if (revents == 0) break;   // time-out
        // Readable data takes priority over a hang-up flag, so bytes still buffered are read
        // before the hang-up is reported.
        if (!(revents & POLLIN) && (revents & (POLLHUP | POLLERR | POLLNVAL))) {
            *read = got;
            return Fail(SERIAL_ERROR_PORT_GONE);
        }
    }
    *read = got;
    return true;
}

// The total time-out is measured from the call. A total of 0 means no limit, and the call then
// waits until every byte is written.
bool CSerialPort::Write(const void* data, DWORD toWrite, DWORD* written) {
    *written = 0;
    t_lastError = SERIAL_ERROR_NONE;
    const CommTimeouts t = GetTimeouts();
    const uint64_t total = uint64_t(t.WriteTotalTimeoutMultiplier) * toWrite + t.WriteTotalTimeoutConstant;
    const auto deadline = After(Clock::now(), total);

    const auto* bytes = static_cast<const unsigned char*>(data);
    DWORD done = 0;
    while (done < toWrite) {
        const ssize_t n = ::write(m_fd, bytes + done, toWrite - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        // A write that returns 0 falls through to the wait, just as EAGAIN does.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            *written = done;
            return Fail(IoError(errno));
        }
        const short revents = WaitReady(m_fd, POLLOUT, total > 0 ? &deadline : nullptr);
        // A time-out returns true with the partial count in *written.
        if (revents == 0) break;   // time-out: report what went out
        if (!(revents & POLLOUT) && (revents & (POLLHUP | POLLERR | POLLNVAL))) {
            *written = done;
            return Fail(SERIAL_ERROR_PORT_GONE);
        }
    }
    *written = done;
    return true;
}
