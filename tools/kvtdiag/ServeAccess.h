// Who may drive the ECU through kvtdiag serve: only the browser of the person who started
// it. A request must carry the access token the server printed (in the address on the first
// load, then in a cookie that other sites' pages cannot read or send), name the server's
// own address in its Host header (a DNS-rebinding page names its own), and, when it gives
// an Origin, come from a page of the server itself.
#pragma once

#include <optional>
#include <string>

// "127.0.0.1:8470": the host and the port (0: any free one) the server listens on.
struct ListenAddress {
    std::string host;
    int port = 0;
};
// Nothing when text is not HOST:PORT with a port from 0 to 65535.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

// 128 random bits from the kernel, as 32 hexadecimal digits.
std::string NewAccessToken();

// What a request shows of itself; the absent ones are empty.
struct RequestCredentials {
    std::string host;     // Host header
    std::string origin;   // Origin header
    std::string token;    // the "token" parameter of the address
    std::string cookie;   // Cookie header
};

class AccessGuard {
public:
    // address: where the server listens, with the port it got.
    AccessGuard(std::string token, const ListenAddress& address);

    // Why the request is refused (403), or nothing.
    std::optional<std::string> Refusal(const RequestCredentials& request) const;
    // Whether the address itself carries the token: the first load, which gets the cookie.
    bool TokenInAddress(const RequestCredentials& request) const;
    // The Set-Cookie header that carries the token from then on.
    std::string Cookie() const;
    // The address to open, token included.
    std::string Url() const;

private:
    bool HostAllowed(const std::string& host) const;

    std::string m_token;
    ListenAddress m_address;
};
