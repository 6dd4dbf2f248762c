// A serial port on a POSIX terminal device, with the read and write time-out model
// that the diagnostic protocols were designed around.
//
// Port names. A name that starts with "/" is a device path and is used as it is
// (/dev/ttyUSB0, /dev/pts/3, /dev/serial/by-id/...). Any other name is first looked up
// in the environment variable KVTLL_PORT_<NAME> (upper case, e.g. KVTLL_PORT_COM1=/dev/ttyUSB0),
// so a host that only knows "COMn" names can be pointed at any device. Without such a
// variable, "COMn" (any case, n >= 1) maps to /dev/ttyS<n-1>, so the default "COM1" is
// /dev/ttyS0; any other bare name that is one file-name component maps to /dev/<name>.
// A leading "\\.\" device prefix is ignored. Names that would leave /dev (containing
// "/" or "..") are refused.
//
// Opening. Only terminal devices are opened (a regular file is never written to). The
// open is exclusive: an advisory lock (flock) keeps other cooperating programs out and
// TIOCEXCL keeps out further opens of the terminal. The line is set raw, 8 data bits,
// no parity, one stop bit, no flow control of any kind, with DTR and RTS held low.
//
// Time-outs (milliseconds), as the protocols expect them:
//   read: the read ends when the requested count has arrived, or when more than
//     ReadIntervalTimeout passes between two bytes (counted from the first byte), or
//     when the total time-out ReadTotalTimeoutConstant + ReadTotalTimeoutMultiplier x
//     requested bytes has passed since the call. A zero total means no total limit and a
//     zero interval means no interval limit. ReadIntervalTimeout = MAXDWORD with both
//     totals 0 returns at once with what is buffered; MAXDWORD for the interval and the
//     multiplier with a constant between returns as soon as any byte arrived, or after
//     the constant. A read that ends by a time-out succeeds with the bytes it got.
//   write: ends when everything is written or WriteTotalTimeoutConstant +
//     WriteTotalTimeoutMultiplier x bytes has passed (0: no limit).
// Time is measured on the monotonic clock; signals interrupting a wait are retried.
//
// Errors. Every call sets the calling thread's last error (0 on success). A port that
// has gone away (hang-up, device unplugged, I/O error) fails reads and writes with
// SERIAL_ERROR_PORT_GONE.
#pragma once

#include <memory>
#include <mutex>

#include "platform/String.h"
#include "platform/Types.h"

constexpr DWORD SERIAL_MAXDWORD = 0xFFFFFFFF;

struct CommTimeouts {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};

// Reasons a port call failed (values follow the platform the protocols came from, so
// code ported from it compares against the numbers it knows).
enum : DWORD {
    SERIAL_ERROR_NONE = 0,
    SERIAL_ERROR_NOT_FOUND = 2,        // no such device, or a name that maps to none
    SERIAL_ERROR_PORT_GONE = 5,        // hung up or vanished; also "access denied" on open
    SERIAL_ERROR_INVALID_HANDLE = 6,   // the port is not open
    SERIAL_ERROR_NOT_A_PORT = 21,      // the path is not a terminal device
    SERIAL_ERROR_IO = 31,              // any other failure of the device
    SERIAL_ERROR_IN_USE = 32,          // another program holds the port
    SERIAL_ERROR_BAD_RATE = 87,        // a baud rate the device does not offer
};

class CSerialPort {
public:
    // The device path a port name stands for (rules above); empty when refused.
    static CString DevicePath(const CString& name);

    // Opens the port exclusively; null on failure (reason in GetLastError()).
    static std::unique_ptr<CSerialPort> Open(const CString& name);

    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Raw 8N1 at baudRate, no flow control, DTR and RTS low.
    bool SetState(DWORD baudRate);
    DWORD GetBaudRate() const;

    bool SetTimeouts(const CommTimeouts& timeouts);
    CommTimeouts GetTimeouts() const;

    // Reads up to toRead bytes under the read time-outs; *read receives the count.
    // True also when a time-out ends the read early; false on a device failure.
    bool Read(void* buffer, DWORD toRead, DWORD* read);
    // Reads what the port holds now, up to toRead bytes, without waiting; *read
    // receives the count (0 when nothing is there). False on a device failure.
    bool ReadAvailable(void* buffer, DWORD toRead, DWORD* read);
    // Writes under the write time-outs; *written receives the count.
    bool Write(const void* data, DWORD toWrite, DWORD* written);

    const CString& GetPath() const { return m_strPath; }
    int GetFd() const { return m_fd; }

    // The calling thread's last error of a port call.
    static DWORD GetLastError();
    static void SetLastError(DWORD error);

private:
    CSerialPort(int fd, CString path) : m_fd(fd), m_strPath(std::move(path)) {}

    int m_fd;
    CString m_strPath;
    DWORD m_dwBaudRate = 0;
    mutable std::mutex m_timeoutsMutex;   // time-outs are set on one thread and used on another
    CommTimeouts m_timeouts;
};
