// The serial port against a real pseudo-terminal: naming, exclusive opening, line
// settings, the read and write time-out model, and a line that goes away.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/SerialPort.h"
#include "sim/Link.h"
#include "support/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Whole milliseconds since start, truncated by duration_cast, so 29.9 ms reads as 29; the tests
// use it only as a lower bound on how long a read took.
long MsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// One name given to DevicePath and the path it must yield; an empty path means the name is
// refused.
struct NameCase {
    const char16_t* name;
    const char16_t* path;
};

TEST(SerialPortNameTest, NamesMapToDevicePaths) {
    const NameCase cases[] = {
        {u"/dev/pts/3", u"/dev/pts/3"},
        {u"/dev/serial/by-id/usb-Interface_01-if00", u"/dev/serial/by-id/usb-Interface_01-if00"},
        {u"COM1", u"/dev/ttyS0"},
        {u"com10", u"/dev/ttyS9"},
        {u"\\\\.\\COM2", u"/dev/ttyS1"},
        {u"ttyUSB0", u"/dev/ttyUSB0"},
        {u"COM0", u"/dev/COM0"},
        {u"COMX", u"/dev/COMX"},
        {u"", u""},
        {u"..", u""},
        {u"../etc/passwd", u""},
        {u"usb/0", u""},
        {u"a\\b", u""},
    };
    // Streaming the name labels a failing case with the name that produced it.
    for (const auto& c : cases) EXPECT_EQ(CSerialPort::DevicePath(c.name), CString(c.path)) << CString(c.name).ToUtf8();
}

// The variable named after the upper-case port wins even when the lower-case name is asked for;
// once it is unset, com3 falls back to the COM rule and gives /dev/ttyS2, which also keeps later
// tests free of the override.
TEST(SerialPortNameTest, EnvironmentOverridesABareName) {
    setenv("KVTLL_PORT_COM3", "/dev/ttyUSB7", 1);
    EXPECT_EQ(CSerialPort::DevicePath(u"com3"), CString(u"/dev/ttyUSB7"));
    unsetenv("KVTLL_PORT_COM3");
    EXPECT_EQ(CSerialPort::DevicePath(u"com3"), CString(u"/dev/ttyS2"));
}

TEST(SerialPortOpenTest, RefusesWhatIsNoPort) {
    EXPECT_EQ(CSerialPort::Open(u"/dev/kvtll-no-such-port"), nullptr);
    EXPECT_EQ(CSerialPort::GetLastError(), SERIAL_ERROR_NOT_FOUND);

    const auto file = std::filesystem::temp_directory_path() / "kvtll-serial-not-a-port";
    std::ofstream(file) << "keep";
    EXPECT_EQ(CSerialPort::Open(CString::FromUtf8(file.string())), nullptr);
    EXPECT_EQ(CSerialPort::GetLastError(), SERIAL_ERROR_NOT_A_PORT);
    // Reading the file back shows that the refused open left its contents ("keep") untouched.
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    std::filesystem::remove(file);
}

// Each test gets a fresh pseudo-terminal: the port opens its client path, and Send and
// ReadAtMaster use m_link's other end to play the device.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_port = CSerialPort::Open(CString::FromUtf8(m_link.ClientPath()));
        ASSERT_NE(m_port, nullptr) << CSerialPort::GetLastError();
        ASSERT_TRUE(m_port->SetState(38400));
    }
    // Only the three read fields are set. An ASSERT inside this void helper leaves only the
    // helper, so the calling test keeps running after a failed SetTimeouts.
    void SetReadTimeouts(DWORD interval, DWORD multiplier, DWORD constant) {
        CommTimeouts t;
        t.ReadIntervalTimeout = interval;
        t.ReadTotalTimeoutMultiplier = multiplier;
        t.ReadTotalTimeoutConstant = constant;
        ASSERT_TRUE(m_port->SetTimeouts(t));
    }
    void Send(const Bytes& bytes) { ASSERT_EQ(m_link.Write(bytes.data(), bytes.size()), long(bytes.size())); }
    // One read of at most 256 bytes from the master end; a zero or negative result becomes an
    // empty vector, so callers loop until they have enough.
    Bytes ReadAtMaster() {
        Bytes out(256);
        const long n = m_link.Read(out.data(), out.size());
        out.resize(n > 0 ? size_t(n) : 0);
        return out;
    }

    // Waits until bytes sent to the port can be read from it.
    bool WaitReadable() {
        // Polling the port's own descriptor, bounded by kEventBound, means a read timed afterwards
        // starts with the bytes already there.
        pollfd p{m_port->GetFd(), POLLIN, 0};
        return poll(&p, 1, static_cast<int>(testsupport::kEventBound.count())) > 0;
    }

    // Declared before m_port, so it is destroyed after it: the port closes while its
    // pseudo-terminal still exists.
    ecusim::PtyLink m_link;
    std::unique_ptr<CSerialPort> m_port;
};

// While the fixture's port is open, a second Open of the same path fails with SERIAL_ERROR_IN_USE;
// after reset closes it, opening succeeds again, and the temporary returned there closes at the
// end of the statement.
TEST_F(SerialPortTest, OpenIsExclusiveUntilClosed) {
    EXPECT_EQ(CSerialPort::Open(CString::FromUtf8(m_link.ClientPath())), nullptr);
    EXPECT_EQ(CSerialPort::GetLastError(), SERIAL_ERROR_IN_USE);
    m_port.reset();
    EXPECT_NE(CSerialPort::Open(CString::FromUtf8(m_link.ClientPath())), nullptr);
}

// Checks the termios settings directly: 8 data bits, no parity, one stop bit, no RTS/CTS or
// XON/XOFF, no CR translation or bit stripping, non-canonical input without echo or signals, and
// no output processing.
TEST_F(SerialPortTest, LineIsRaw8N1WithoutFlowControl) {
    termios tio{};
    ASSERT_EQ(tcgetattr(m_port->GetFd(), &tio), 0);
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), tcflag_t(0));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    EXPECT_EQ(tio.c_oflag & OPOST, tcflag_t(0));
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B38400));
    EXPECT_EQ(m_port->GetBaudRate(), DWORD(38400));

    EXPECT_TRUE(m_port->SetState(9600));
    ASSERT_EQ(tcgetattr(m_port->GetFd(), &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), speed_t(B9600));
    // 12345 has no termios speed constant, so SetState fails and reports SERIAL_ERROR_BAD_RATE.
    EXPECT_FALSE(m_port->SetState(12345));
    EXPECT_EQ(CSerialPort::GetLastError(), SERIAL_ERROR_BAD_RATE);
}

TEST_F(SerialPortTest, EveryByteValuePassesUnchanged) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
    SetReadTimeouts(50, 0, 1000);
    DWORD n = 0;
    ASSERT_TRUE(m_port->Write(all.data(), DWORD(all.size()), &n));
    EXPECT_EQ(n, DWORD(256));
    Bytes atMaster;
    // The master may receive the 256 bytes in several pieces, so the pieces are gathered until all
    // are there.
    testsupport::WaitUntil([&] {
        const Bytes part = ReadAtMaster();
        atMaster.insert(atMaster.end(), part.begin(), part.end());
        return atMaster.size() >= 256;
    });
    EXPECT_EQ(atMaster, all);

    Send(all);
    Bytes back(256);
    ASSERT_TRUE(m_port->Read(back.data(), 256, &n));
    EXPECT_EQ(n, DWORD(256));
    EXPECT_EQ(back, all);
}

TEST_F(SerialPortTest, ReadEndsWhenTheRequestedCountArrived) {
    SetReadTimeouts(0, 0, 0);   // no limits: only the count ends the read
    // Five bytes are sent but four are asked for; the fifth stays queued for the one-byte read
    // that follows.
    Send({0x01, 0x55, 0x43, 0x04, 0x99});
    Bytes got(4);
    DWORD n = 0;
    ASSERT_TRUE(m_port->Read(got.data(), 4, &n));
    EXPECT_EQ(n, DWORD(4));
    EXPECT_EQ(got, (Bytes{0x01, 0x55, 0x43, 0x04}));
    ASSERT_TRUE(m_port->Read(got.data(), 1, &n));
    EXPECT_EQ(got[0], 0x99);
}

TEST_F(SerialPortTest, ReadReturnsWithinTheIntervalOnceBytesStop) {
    // Interval 30 ms, total a minute: three bytes and then silence must end the read by
    // the interval rule, after at least the interval and long before the total.
    SetReadTimeouts(30, 1, 60000);
    Send({0x0A, 0x0B, 0x0C});
    // Waiting until the bytes are readable keeps the transfer time out of the measured read.
    ASSERT_TRUE(WaitReadable());
    Bytes got(100);
    DWORD n = 0;
    const auto start = Clock::now();
    EXPECT_TRUE(testsupport::ReturnsWithin(
        testsupport::kEventBound, [&] { EXPECT_TRUE(m_port->Read(got.data(), 100, &n)); }, [&] { Send(Bytes(97, 0)); }));
    EXPECT_EQ(n, DWORD(3));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), (Bytes{0x0A, 0x0B, 0x0C}));
    EXPECT_GE(MsSince(start), 30);
}

TEST_F(SerialPortTest, SilentReadWaitsTheTotalTimeout) {
    SetReadTimeouts(1, 2, 40);   // 40 + 2 x 5 = 50 ms; the interval does not run without a byte
    Bytes got(5);
    // Starting n at 7 shows that Read itself wrote the 0.
    DWORD n = 7;
    const auto start = Clock::now();
    ASSERT_TRUE(m_port->Read(got.data(), 5, &n));
    EXPECT_EQ(n, DWORD(0));
    // 49 rather than 50 leaves one millisecond of slack under the 50 ms total.
    EXPECT_GE(MsSince(start), 49);
}

// Immediate mode has no time-out at all: a read that waited would wait for ever, so
// each read must come back within the bound (a byte sent then ends a stuck one).
TEST_F(SerialPortTest, ReadReturnsAtOnceInImmediateMode) {
    // MAXDWORD interval with zero multiplier and constant is immediate mode. The first read
    // returns the one byte waiting (n = 1); the second finds nothing and returns 0.
    SetReadTimeouts(SERIAL_MAXDWORD, 0, 0);
    Send({0x42});
    ASSERT_TRUE(WaitReadable());
    Bytes got(10);
    DWORD n = 0;
    const auto read = [&] { EXPECT_TRUE(m_port->Read(got.data(), 10, &n)); };
    const auto unblock = [&] { Send(Bytes(10, 0)); };
    EXPECT_TRUE(testsupport::ReturnsWithin(testsupport::kEventBound, read, unblock));
    EXPECT_EQ(n, DWORD(1));
    EXPECT_TRUE(testsupport::ReturnsWithin(testsupport::kEventBound, read, unblock));
    EXPECT_EQ(n, DWORD(0));
}

// The total time-out is a minute: a read that waited for all ten bytes would miss the
// bound.
TEST_F(SerialPortTest, AnyByteModeReturnsOnTheFirstBytes) {
    // MAXDWORD interval and multiplier with a 60000 ms constant: the read may return as soon as
    // any byte is there.
    SetReadTimeouts(SERIAL_MAXDWORD, SERIAL_MAXDWORD, 60000);
    Bytes got(10);
    DWORD n = 0;
    EXPECT_TRUE(testsupport::ReturnsWithin(
        testsupport::kEventBound,
        [&] {
            // The bytes are sent inside the timed call, so they may be read together or only the
            // first of them; hence n >= 1 and only got[0] is checked.
            Send({0x11, 0x22});
            EXPECT_TRUE(m_port->Read(got.data(), 10, &n));
        },
        [&] { Send(Bytes(8, 0)); }));
    EXPECT_GE(n, DWORD(1));
    EXPECT_EQ(got[0], 0x11);
}

TEST_F(SerialPortTest, HangUpIsReportedAsPortGone) {
    // A total of 10 + 1 x 4 = 14 ms keeps the read short even if the hang-up is not seen at once.
    SetReadTimeouts(1, 1, 10);
    m_link.HangUp();
    Bytes got(4);
    DWORD n = 0;
    EXPECT_FALSE(m_port->Read(got.data(), 4, &n));
    EXPECT_EQ(CSerialPort::GetLastError(), SERIAL_ERROR_PORT_GONE);
    EXPECT_FALSE(m_port->Write(got.data(), 4, &n));
    EXPECT_EQ(CSerialPort::GetLastError(), SERIAL_ERROR_PORT_GONE);
}

// Does nothing; installing it keeps SIGUSR1 from ending the process, whose default action is to
// terminate.
void NoteSignal(int) {}

TEST_F(SerialPortTest, SignalsDoNotCutAWaitShort) {
    struct sigaction action{};
    action.sa_handler = NoteSignal;   // no SA_RESTART: waits see EINTR
    struct sigaction previous{};
    sigaction(SIGUSR1, &action, &previous);

    SetReadTimeouts(0, 0, 60000);
    const pthread_t reader = pthread_self();
    std::atomic<bool> done{false};
    // Up to ten SIGUSR1 signals, 5 ms apart, hit the reading thread during its 60 s wait, and only
    // then do the bytes come. Read has to return all three and succeed, so an interrupted wait
    // must resume.
    std::thread disturber([&] {
        for (int i = 0; i < 10 && !done; ++i) {
            pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Send({0x01, 0x02, 0x03});
    });
    Bytes got(3);
    DWORD n = 0;
    const bool ok = m_port->Read(got.data(), 3, &n);
    // Stops the remaining signals once Read has returned; the handler is restored only after the
    // join, so no signal arrives after it is removed.
    done = true;
    disturber.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(n, DWORD(3));
    EXPECT_EQ(got, (Bytes{0x01, 0x02, 0x03}));
}

}  // namespace
