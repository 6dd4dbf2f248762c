// The simulator's end of the serial line: a pseudo-terminal whose other end the client
// opens, or a real terminal device wired to the client's port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class CSerialPort;

namespace ecusim {

class Link {
public:
    virtual ~Link() = default;
    // The device the client opens.
    virtual const std::string& ClientPath() const = 0;
    // Descriptor to poll for input; -1 once hung up.
    virtual int Fd() const = 0;
    // True while a client has the line open. A real line cannot tell and says true.
    virtual bool ClientPresent() = 0;
    // Throws away bytes the last client left unread, so the next one starts clean (what it
    // wrote and the simulator had not read is the simulator's to drop).
    virtual void DropStale() = 0;
    // Makes the client see the line go away.
    virtual void HangUp() = 0;
    // The interface is unplugged: the client sees the line go away as with HangUp(), but
    // Plug() brings it back.
    virtual void Unplug() { HangUp(); }
    // Plugged in again: a line for the client to open anew, whose ClientPath() may have
    // changed. Throws std::runtime_error when it cannot come back.
    virtual void Plug() { throw std::runtime_error("this line cannot come back"); }
    // The interface stops taking bytes: what the client writes stays on its side, so its
    // writes block, until StartInput(). A line that cannot hold the client back leaves it
    // to the simulator not to read.
    virtual void StopInput() {}
    virtual void StartInput() {}
    // Whether the client has yet to read some of what went out: 1 yes, 0 no, -1 the line
    // cannot tell.
    virtual int ClientHasUnread() { return -1; }

    // Non-blocking transfers; -1 when nothing could move.
    long Read(uint8_t* buffer, size_t size);
    long Write(const uint8_t* data, size_t size);
};

// A new pseudo-terminal; ClientPath() is its terminal side (e.g. /dev/pts/4). With a
// link path, a symbolic link there names the terminal side for as long as the interface is
// plugged in: a stable name, as a system gives a device that comes and goes. Plugged in
// again, the interface is a new pseudo-terminal with a name of its own.
class PtyLink : public Link {
public:
    // Throws std::runtime_error when no pseudo-terminal can be had or the link not made.
    explicit PtyLink(std::string linkPath = std::string());
    ~PtyLink() override;
    const std::string& ClientPath() const override { return m_path; }
    int Fd() const override { return m_master; }
    bool ClientPresent() override;
    void DropStale() override;
    void HangUp() override;
    // These look at or hold the terminal side, which they can unless a client opened it
    // exclusively and the simulator has no privilege to open it too. While input is
    // stopped, a client that closes the line is not seen to leave.
    int ClientHasUnread() override;
    void StopInput() override;
    void StartInput() override;
    void Unplug() override;
    void Plug() override;

private:
    // The terminal side opened for a moment; -1 when it cannot be.
    int OpenTerminalSide() const;
    void PointLink();

    int m_master = -1;
    std::string m_path;
    std::string m_linkPath;
    int m_nextMaster = -1;   // the terminal the interface comes back as, while unplugged
    int m_stopped = -1;      // the terminal side held with its output stopped
    std::string m_nextPath;
};

// A terminal device (e.g. one end of a null-modem cable), raw at the given rate.
class TtyLink : public Link {
public:
    TtyLink(const std::string& path, unsigned baudRate);   // throws std::runtime_error
    ~TtyLink() override;
    const std::string& ClientPath() const override { return m_path; }
    int Fd() const override;
    bool ClientPresent() override { return m_port != nullptr; }
    void DropStale() override;
    void HangUp() override;
    int ClientHasUnread() override;
    void Plug() override;

private:
    std::string m_path;
    unsigned m_baudRate;
    std::unique_ptr<CSerialPort> m_port;
};

}  // namespace ecusim
