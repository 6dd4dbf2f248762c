// kvtdiag serve seen from a browser on the loopback interface: where the server says it
// listens, a connection of its own for what a browser does on the wire (go away mid-request),
// and a quit from the page for a test that runs the server as any other command.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "support/WaitUntil.h"

namespace testsupport {

struct ServeAddress {
    int port = 0;
    std::string token;
};

// The address with its token that kvtdiag serve printed, found in text.
inline std::optional<ServeAddress> ServeAddressIn(const std::string& text) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]{32})")))
        return std::nullopt;
    return ServeAddress{std::stoi(match[1]), match[2]};
}

// The address once the server printed it into file; nothing after the bound.
inline std::optional<ServeAddress> WaitForServeAddress(const std::filesystem::path& file) {
    std::optional<ServeAddress> address;
    WaitUntil([&] {
        std::ifstream in(file);
        address = ServeAddressIn(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        return address.has_value();
    });
    return address;
}

// An HTTP/1.1 request as a browser of the server's own page sends it, with the token's cookie.
inline std::string ServeRequest(const ServeAddress& address, const std::string& method, const std::string& target,
                                const std::string& body = std::string()) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(address.port) +
           "\r\nCookie: kvtdiag_token=" + address.token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A TCP connection to the loopback interface.
class RawConnection {
public:
    explicit RawConnection(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bConnected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { Close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return m_bConnected; }
    bool Send(const std::string& text) {
        return ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // What came until it held marker (after the text after, when given), the peer closed,
    // or the bound passed.
    std::string ReadUntil(const std::string& marker, const std::string& after = std::string()) {
        const auto end = std::chrono::steady_clock::now() + kEventBound;
        const auto arrived = [&] {
            const size_t from = m_read.find(after);
            return from != std::string::npos && m_read.find(marker, from + after.size()) != std::string::npos;
        };
        while (!arrived() && std::chrono::steady_clock::now() < end) {
            pollfd wait{m_fd, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            m_read.append(buffer, static_cast<size_t>(n));
        }
        return m_read;
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    bool m_bConnected = false;
    std::string m_read;
};

// For a test that runs kvtdiag serve to its end as any other command: quits it from its
// page as soon as it printed its address into errFile (its stderr).
class ServeQuitter {
public:
    explicit ServeQuitter(std::filesystem::path errFile) : m_errFile(std::move(errFile)) {
        std::filesystem::remove(m_errFile);   // no address of an earlier run
        m_thread = std::thread([this] {
            const std::optional<ServeAddress> address = WaitForServeAddress(m_errFile);
            if (!address) return;
            RawConnection connection(address->port);
            connection.Send(ServeRequest(*address, "POST", "/api/quit"));
            connection.ReadUntil("\r\n\r\n");
        });
    }
    ~ServeQuitter() { m_thread.join(); }
    ServeQuitter(const ServeQuitter&) = delete;
    ServeQuitter& operator=(const ServeQuitter&) = delete;

private:
    std::filesystem::path m_errFile;
    std::thread m_thread;
};

}  // namespace testsupport
