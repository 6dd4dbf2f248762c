/*
 * Writes the device debug log. Open shifts the earlier logs, truncates the file and writes the
 * header. Every Write call builds one entry string outside the lock (label, time, screen column,
 * payload) and appends it under m_mutex through WriteEntryLocked. Before each write,
 * CheckSizeLocked moves the write position back to 0 once it has passed MAX_LOG_SIZE, so new
 * entries overwrite old text from the start. Byte blocks are split into entries of at most
 * MAX_BYTES_PER_LINE bytes.
 */
#include "comm/Logger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "comm/DeviceManager.h"
#include "platform/Time.h"
#include "session/SessionState.h"

namespace {

constexpr const char* kTextLabel = "Text:     ";
constexpr const char* kSentLabel = "Sent:     ";
constexpr const char* kReceivedLabel = "Received: ";

// Label, time and screen columns of an entry.
std::string EntryStart(const char* label) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char time[64];
    // %2d pads with spaces, not zeros: 9:05:03.042 shows as " 9: 5: 3  42".
    std::snprintf(time, sizeof time, "|%2d:%2d:%2d %3d|", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);

    // The screen column is exactly 22 characters: a longer name loses its tail and the
    // closing bar.
    const std::string name = CDeviceManager::GetScreenForLog();
    // Right-aligns the name in 20 columns: a 12-character name gets 8 spaces, making 22 with the
    // bars; a 25-character name gets none, and its 27 characters are cut to 22.
    std::string screen(std::max<size_t>(20, name.size()) - name.size(), ' ');
    screen = "|" + screen + name + "|";
    screen.resize(22);

    std::string entry(label);
    entry += time;
    entry += screen;
    return entry;
}

void AppendHexGroups(std::string& entry, const unsigned char* pData, int nCount) {
    char group[8];
    for (int i = 0; i < nCount; ++i) {
        // %0X prints no leading zero: byte 0x07 becomes " 0x7" and 0xC0 becomes " 0xC0".
        std::snprintf(group, sizeof group, " 0x%0X", pData[i]);
        entry += group;
    }
}

// True when another process holds the file locked (flock): a run still writing its log.
bool LockedByAnother(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A non-blocking exclusive lock fails with EWOULDBLOCK only when another open file holds a
    // lock; any other failure counts as not locked.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);   // releases the probe's own lock
    return locked;
}

// Shifts the logs of earlier runs one place down: path.N-1 to path.N, ..., path to
// path.1. A name that is no plain file (a folder, say) is left alone.
void KeepEarlierLogs(const std::string& path) {
    std::error_code ec;
    // No log yet: there is nothing to shift.
    if (!std::filesystem::is_regular_file(path, ec)) return;
    const auto kept = [&](int n) { return path + "." + std::to_string(n); };
    // Goes from the highest number down, so each name has moved on before it is renamed onto;
    // renaming onto path.KEPT_LOGS replaces the oldest log.
    for (int n = CLogger::KEPT_LOGS - 1; n >= 1; --n)
        if (std::filesystem::is_regular_file(kept(n), ec)) std::filesystem::rename(kept(n), kept(n + 1), ec);
    // Errors are ignored; if this rename fails, the old log stays at the path and Open truncates
    // it.
    std::filesystem::rename(path, kept(1), ec);
}

}  // namespace

bool CLogger::Open(const char* pszPath) {
    // The log of a run still going (its host holds it locked) is neither moved nor cut.
    if (LockedByAnother(pszPath)) return false;
    KeepEarlierLogs(pszPath);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_file.open(pszPath, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!m_file.is_open()) return false;
        CheckSizeLocked();
    }
    // Called after the lock is released because WriteHeader takes m_mutex itself.
    WriteHeader();
    return true;
}

bool CLogger::IsOpen() const { return m_file.is_open(); }

void CLogger::WriteHeader() {
    // The values the session holds now; its initial values when there is none yet.
    int response = CSessionState::DEFAULT_RESPONSE_TIMEOUT, request = CSessionState::DEFAULT_REQUEST_TIMEOUT,
        read = CSessionState::DEFAULT_READ_TIMEOUT, identification = CSessionState::DEFAULT_IDENTIFICATION_TIMEOUT,
        retries = CSessionState::DEFAULT_RETRY_COUNT;
    if (const CSessionState* session = CSessionState::GetExisting()) {
        response = session->GetResponseTimeout();
        request = session->GetRequestTimeout();
        read = session->GetReadTimeout();
        identification = session->GetDeviceIdentificationTimeout();
        retries = session->GetRetryCount();
    }
    char header[512];
    std::snprintf(header, sizeof header,
                  "Version 1.25.0.9\n"
                  "ResponseTimeOut: %d\n"
                  "RequestTimeOut  : %d\n"
                  "ReadTimeOut    : %d\n"
                  "Device identification TimeOut : %d\n"
                  "CAN Retry Count : %d\n",
                  response, request, read, identification, retries);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file.is_open()) return;
    m_file << header;
    m_file.flush();
}

void CLogger::WriteText(const char* pszText) {
    if (!IsOpen()) return;
    // The entry is built before locking, so only the write itself is serialized.
    std::string entry = EntryStart(kTextLabel);
    entry += pszText ? pszText : "";
    entry += '\n';
    std::lock_guard<std::mutex> lock(m_mutex);
    WriteEntryLocked(entry);
}

void CLogger::WriteSent(const unsigned char* pData, int nLength) { WriteBlock(kSentLabel, pData, nLength); }

void CLogger::WriteReceived(const unsigned char* pData, int nLength) { WriteBlock(kReceivedLabel, pData, nLength); }

void CLogger::WriteBlock(const char* pszLabel, const unsigned char* pData, int nLength) {
    if (!IsOpen()) return;
    int offset = 0;
    // The do-while makes a zero-length block still write one entry with the label and no bytes.
    do {
        // A 410-byte block gives entries of 204, 204 and 2 bytes.
        const int count = std::clamp(nLength - offset, 0, MAX_BYTES_PER_LINE);
        std::string entry = EntryStart(pszLabel);
        AppendHexGroups(entry, pData + offset, count);
        entry += '\n';
        std::lock_guard<std::mutex> lock(m_mutex);
        WriteEntryLocked(entry);
        CheckSizeLocked();
        offset += count;
    } while (offset < nLength);
}

void CLogger::WriteTextWithData(const char* pszText, const unsigned char* pData, int nLength) {
    if (!IsOpen()) return;
    int offset = 0;
    do {
        // Each part repeats the text, with its own parentheses around its bytes.
        const int count = std::clamp(nLength - offset, 0, MAX_BYTES_PER_LINE);
        std::string entry = EntryStart(kTextLabel);
        entry += pszText ? pszText : "";
        entry += '(';
        AppendHexGroups(entry, pData + offset, count);
        entry += " )\n";
        std::lock_guard<std::mutex> lock(m_mutex);
        WriteEntryLocked(entry);
        offset += count;
    } while (offset < nLength);
}

void CLogger::CheckSize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    CheckSizeLocked();
}

void CLogger::CheckSizeLocked() {
    if (!m_file.is_open()) return;
    // Seeking back does not shorten the file: bytes beyond the new writes keep their old text.
    if (m_file.tellp() > MAX_LOG_SIZE) m_file.seekp(0);
}

void CLogger::WriteEntryLocked(const std::string& entry) {
    if (!m_file.is_open()) return;
    CheckSizeLocked();
    m_file.write(entry.data(), static_cast<std::streamsize>(entry.size()));
    m_file.flush();
}
