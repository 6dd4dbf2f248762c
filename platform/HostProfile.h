// The host application's profile: named entries in sections, which the library reads
// (protocol code, frame numbers, model name) and writes (last protocol).
//
// The host passes its own implementation with SetHostProfile, or uses CIniHostProfile
// over an INI file. Until it does, GetHostProfile returns a profile kept in memory, so it
// is never null. Section and entry names are compared ignoring letter case; a missing
// entry gives the default passed in.
#pragma once

#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class KVTLL_EXPORT IHostProfile {
public:
    virtual ~IHostProfile() = default;
    virtual CString GetProfileString(const CString& section, const CString& entry, const CString& def = CString()) = 0;
    virtual int WriteProfileString(const CString& section, const CString& entry, const CString& value) = 0;
    // The entry's text read as a decimal number (leading blanks and a sign allowed, reading
    // stops at the first other character, 0 when there is no digit); def when missing.
    virtual int GetProfileInt(const CString& section, const CString& entry, int def);
    virtual int WriteProfileInt(const CString& section, const CString& entry, int value);

protected:
    // Whether the entry is stored, and its text; GetProfileInt is built on it. A host that
    // implements only the string calls gets a version that asks GetProfileString with a
    // default no real entry holds (the non-character U+FFFF).
    virtual std::optional<CString> Lookup(const CString& section, const CString& entry);
};

// A profile that lives only as long as the process.
class KVTLL_EXPORT CMemoryHostProfile : public IHostProfile {
public:
    CString GetProfileString(const CString& section, const CString& entry, const CString& def = CString()) override;
    int WriteProfileString(const CString& section, const CString& entry, const CString& value) override;

protected:
    std::optional<CString> Lookup(const CString& section, const CString& entry) override;

private:
    struct NoCaseLess {
        bool operator()(const CString& a, const CString& b) const { return a.CompareNoCase(b) < 0; }
    };
    std::mutex m_mutex;
    std::map<CString, std::map<CString, CString, NoCaseLess>, NoCaseLess> m_sections;
};

// A profile in an INI file (UTF-8):
//   ; comment
//   [DeviceInfo]
//   ProtocolCode=3
// Blanks around names and values are ignored; a value written with blanks at either end,
// or with quotes at both ends, is stored in double quotes, which are removed on reading.
// Each call reads the file, and each write replaces it atomically, keeping comments and
// every other line. Names and values that would break the line structure (line breaks;
// '=' or a leading '[' or ';' in an entry name; ']' in a section name) are refused with
// FALSE rather than written.
class KVTLL_EXPORT CIniHostProfile : public IHostProfile {
public:
    // bCreateFolder: a write creates the file's missing folders (for the user's own
    // configuration folder); otherwise a profile whose folder is missing is not written.
    explicit CIniHostProfile(const CString& path, bool bCreateFolder = true);
    const CString& GetPath() const { return m_strPath; }

    CString GetProfileString(const CString& section, const CString& entry, const CString& def = CString()) override;
    int WriteProfileString(const CString& section, const CString& entry, const CString& value) override;

    // Several entries of one section in one replacement of the file, so that a reader sees
    // all of them changed or none: an entry with a value is written, one without is removed
    // (a missing one stays missing). FALSE, and the file unchanged, when one name or value
    // is refused or the write fails.
    using EntryChange = std::pair<CString, std::optional<CString>>;
    int ChangeEntries(const CString& section, const std::vector<EntryChange>& changes);

protected:
    std::optional<CString> Lookup(const CString& section, const CString& entry) override;

private:
    std::vector<std::string> ReadLines() const;

    std::mutex m_mutex;
    CString m_strPath;
    bool m_bCreateFolder;
};

// "$XDG_CONFIG_HOME/kvtll/host-profile.ini" (default "~/.config/kvtll/host-profile.ini"),
// for hosts that have no profile of their own.
KVTLL_EXPORT CString GetDefaultHostProfilePath();

KVTLL_EXPORT IHostProfile* GetHostProfile();
// The host keeps ownership; null returns to the in-memory profile.
KVTLL_EXPORT void SetHostProfile(IHostProfile* profile);
