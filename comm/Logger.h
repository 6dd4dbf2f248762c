// CLogger: the device debug log, "DeviceDebug.log" in the base folder. A plain-text
// trace of every byte block moved on the diagnostic port plus short notes of the
// communication code; service staff read it, so its layout never changes:
//
//   Sent:     | 9: 5: 3  42||        Initial Comm| 0x1 0x7 0xC0 ...
//   <label, 10 wide><time |%2d:%2d:%2d %3d|><screen |%20s| cut to 22 characters><payload>
//
// The file is truncated when opened and wraps to its start once the write position
// passes 1 MiB, so it stays about that long with the newest text at the position.
// The logs of the runs before are kept beside it (name.1 the last run's, up to
// name.KEPT_LOGS), so the log of a failing diagnosis survives the next try.
// Without an open file every call does nothing.
//
// Each entry reaches the file whole, also when several threads log at once. A block of
// more bytes than one line holds (204) is written as several entries of at most 204
// bytes each, every one with its own label, time and screen.
#pragma once

#include "platform/Export.h"
#include <fstream>
#include <mutex>
#include <string>

class KVTLL_EXPORT CLogger {
public:
    static constexpr std::streamoff MAX_LOG_SIZE = 0x100000;
    static constexpr int MAX_BYTES_PER_LINE = 204;
    static constexpr int KEPT_LOGS = 5;

    CLogger() = default;
    virtual ~CLogger() = default;
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // Moves an earlier log at the path to name.1 (name.1 to name.2, and so on; the oldest
    // beyond KEPT_LOGS goes), then opens a new file there and writes the header; false
    // when it cannot be created, or when another process holds the log there locked
    // (flock: a host marks its run's log so), which is then left as it is.
    bool Open(const char* pszPath);
    bool IsOpen() const;

    void WriteHeader();
    void WriteText(const char* pszText);
    void WriteSent(const unsigned char* pData, int nLength);
    void WriteReceived(const unsigned char* pData, int nLength);
    void WriteTextWithData(const char* pszText, const unsigned char* pData, int nLength);
    // Sets the write position back to the start once it has passed MAX_LOG_SIZE.
    void CheckSize();

private:
    void WriteBlock(const char* pszLabel, const unsigned char* pData, int nLength);
    void CheckSizeLocked();
    // Writes one entry (CheckSize, the text, flush) while holding the lock.
    void WriteEntryLocked(const std::string& entry);

    std::mutex m_mutex;
    std::ofstream m_file;
};
