// A client on the simulator's pseudo-terminal that sends requests and reads what the line
// carries byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/SerialPort.h"
#include "sim/Bytes.h"
#include "sim/Simulator.h"
#include "support/WaitUntil.h"

namespace simtest {

using ecusim::Bytes;

// A serial-line frame: SOH, the characters, EOT.
inline Bytes Frame(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.insert(bytes.begin(), 0x01);
    bytes.push_back(0x04);
    return bytes;
}

// The simulator's line opened as a client, by the device's path: a read ends 30 ms after
// the last byte came, or after 300 ms. Null (and a failed check) when it cannot be opened.
inline std::unique_ptr<CSerialPort> OpenClientPort(const std::string& device) {
    std::unique_ptr<CSerialPort> port = CSerialPort::Open(CString::FromUtf8(device));
    EXPECT_NE(port, nullptr);
    if (!port) return port;
    EXPECT_TRUE(port->SetState(9600));
    CommTimeouts t;
    t.ReadIntervalTimeout = 30;
    t.ReadTotalTimeoutConstant = 300;
    port->SetTimeouts(t);
    return port;
}

inline std::unique_ptr<CSerialPort> OpenClientPort(const ecusim::Simulator& sim) { return OpenClientPort(sim.DevicePath()); }

class SimClient {
public:
    explicit SimClient(const ecusim::Simulator& sim) : m_port(OpenClientPort(sim)) {}
    explicit SimClient(const std::string& device) : m_port(OpenClientPort(device)) {}

    void Send(const Bytes& bytes) {
        DWORD n = 0;
        ASSERT_TRUE(m_port && m_port->Write(bytes.data(), DWORD(bytes.size()), &n));
        ASSERT_EQ(n, DWORD(bytes.size()));
    }

    // The next count bytes on the line; fewer when they have not all come within the
    // event bound.
    Bytes Receive(size_t count) {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + testsupport::kEventBound;
        while (m_port && got.size() < count && std::chrono::steady_clock::now() < end) {
            Bytes part(count - got.size());
            DWORD n = 0;
            if (!m_port->Read(part.data(), DWORD(part.size()), &n)) break;
            got.insert(got.end(), part.begin(), part.begin() + n);
        }
        return got;
    }

    CSerialPort& Port() { return *m_port; }

    // True when the next read finds the line gone, with no byte before that.
    bool FindsLineGone() { return Receive(1).empty() && CSerialPort::GetLastError() == SERIAL_ERROR_PORT_GONE; }

    // The answer to request, as long as expected is.
    Bytes Exchange(const Bytes& request, size_t expectedSize) {
        Send(request);
        return Receive(expectedSize);
    }

private:
    std::unique_ptr<CSerialPort> m_port;
};

}  // namespace simtest
