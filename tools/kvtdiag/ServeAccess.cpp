/*
 * Guards the diagnosis server: ParseListenAddress reads where it listens, NewAccessToken draws the
 * secret, and an AccessGuard built from both judges each request. Refusal checks the Host header,
 * then any Origin, then the token from the address or the cookie, and returns the first reason to
 * refuse. Url gives the address to open first, and Cookie carries the token after that.
 */
#include "ServeAccess.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <vector>

#include "Text.h"

namespace {

constexpr const char* kCookieName = "kvtdiag_token";

// Equal texts, compared in a time that does not tell how much of a guess was right.
bool SameSecret(const std::string& given, const std::string& secret) {
    // A cookie absent from the header arrives here as an empty text, which a 32-digit token never
    // matches.
    if (given.size() != secret.size()) return false;
    unsigned char difference = 0;
    // Every byte is visited even after a mismatch, so the time depends only on the length.
    for (size_t i = 0; i < secret.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

// The value of the cookie named name in a Cookie header ("a=1; kvtdiag_token=...").
std::string CookieValue(const std::string& header, const std::string& name) {
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find(';', start);
        if (end == std::string::npos) end = header.size();
        std::string pair = header.substr(start, end - start);
        // Drops the blank after each ';': for "a=1; kvtdiag_token=ab" the second piece becomes
        // "kvtdiag_token=ab" and yields "ab".
        pair.erase(0, pair.find_first_not_of(' '));
        // The '=' must follow the name directly, so a cookie whose name only starts with it does
        // not match.
        if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    ListenAddress address{text.substr(0, colon), 0};
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, address.port);
    // Refuses an empty port, trailing text such as "8470x", and "-1", which from_chars reads as a
    // number.
    if (first == last || error != std::errc() || end != last || address.port < 0 || address.port > 65535)
        return std::nullopt;
    return address;
}

std::string NewAccessToken() {
    unsigned char bits[16];
    size_t got = 0;
    // getrandom may return fewer bytes than asked for, so it is called until all 16 are filled.
    while (got < sizeof bits) {
        const ssize_t n = getrandom(bits + got, sizeof bits - got, 0);
        if (n < 0) throw std::runtime_error("no random bits for the access token");
        got += static_cast<size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bits) {
        // High nibble first: a byte 0xa7 becomes "a7".
        token += kDigits[byte >> 4];
        token += kDigits[byte & 0x0F];
    }
    return token;
}

AccessGuard::AccessGuard(std::string token, const ListenAddress& address)
    : m_token(std::move(token)), m_address(address) {}

bool AccessGuard::HostAllowed(const std::string& host) const {
    const std::string port = ":" + std::to_string(m_address.port);
    const std::string given = AsciiLower(host);
    // The Host header must carry the port as well, so "localhost" alone never matches
    // "localhost:8470".
    for (const std::string& name : {AsciiLower(m_address.host), std::string("localhost"), std::string("127.0.0.1")})
        if (given == name + port) return true;
    return false;
}

std::optional<std::string> AccessGuard::Refusal(const RequestCredentials& request) const {
    if (!HostAllowed(request.host))
        return "the Host header '" + request.host + "' is not this server's address " + m_address.host + ":" +
               std::to_string(m_address.port);
    if (!request.origin.empty() && !(request.origin.rfind("http://", 0) == 0 && HostAllowed(request.origin.substr(7))))
        return "requests from the page of another site (Origin " + request.origin + ") are refused";
    if (!TokenInAddress(request) && !SameSecret(CookieValue(request.cookie, kCookieName), m_token))
        return "the access token is missing or wrong: open the address kvtdiag serve printed";
    return std::nullopt;
}

bool AccessGuard::TokenInAddress(const RequestCredentials& request) const { return SameSecret(request.token, m_token); }

std::string AccessGuard::Cookie() const {
    return std::string(kCookieName) + "=" + m_token + "; Path=/; HttpOnly; SameSite=Strict";
}

std::string AccessGuard::Url() const {
    return "http://" + m_address.host + ":" + std::to_string(m_address.port) + "/?token=" + m_token;
}
