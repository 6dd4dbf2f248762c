/*
 * Keeps host settings as section, entry and value strings behind IHostProfile, either in memory or
 * in an INI text file. The base class builds integer reads and writes on the string methods and
 * detects a missing entry through Lookup. The INI profile reads the whole file again on every
 * lookup and write, so other processes' changes show at once. A write rebuilds the file's lines
 * under an in-process mutex and a folder lock, then replaces the file. GetHostProfile returns
 * whichever profile SetHostProfile installed, else one process-wide in-memory profile.
 */
#include "platform/HostProfile.h"

#include "platform/Bool.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/TextFile.h"
#include "platform/UserConfigFolder.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <sys/stat.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The file's name is trimmed before the EqualsNoCase comparison, so a header "[ Main ]" matches
// the section "Main".
bool SameName(std::string_view a, const CString& b) { return CString::FromUtf8(TrimBlanks(a)).EqualsNoCase(b); }

// The section name of a header line "[name]", if the line is one.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = TrimBlanks(line);
    // "[]" gives an empty name; "[a" is not a header.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return line.substr(1, line.size() - 2);
}

bool IsComment(std::string_view line) {
    line = TrimBlanks(line);
    // Blank lines count as comments, so they are never taken as entries.
    return line.empty() || line.front() == ';' || line.front() == '#';
}

// Each entry is one line, so a name or value with a line break cannot be written.
bool HasLineBreak(const CString& text) { return text.Find(u'\n') >= 0 || text.Find(u'\r') >= 0; }

std::string QuoteIfNeeded(const std::string& value) {
    // A value " x" is written as "\" x\"" so its blank survives trimming on reading; a value
    // already wrapped in quotes gets another pair, since Unquote strips only the outer one.
    const bool blankEnds = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quotedEnds = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    return blankEnds || quotedEnds ? '"' + value + '"' : value;
}

CString Unquote(std::string_view value) {
    value = TrimBlanks(value);
    // Only one surrounding pair is removed; inner quotes stay.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return CString::FromUtf8(value);
}

// Reads leading decimal digits after optional blanks and one sign and ignores the rest, so "
// 42abc" gives 42 and text without digits gives 0. The running value stops at INT_MAX + 1 and
// cannot overflow: "-2147483648" keeps that value, "2147483648" clamps to INT_MAX.
int ParseProfileInt(const CString& text) {
    const std::string s = text.ToUtf8();
    size_t i = 0;
    while (i < s.size() && (IsBlank(s[i]) || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// A function-local static, built on first use and shared by every caller that has no profile
// installed.
CMemoryHostProfile& DefaultProfile() {
    static CMemoryHostProfile profile;
    return profile;
}

// Atomic so getting and setting may happen on different threads; the pointed-to profile is only
// stored here, never deleted.
std::atomic<IHostProfile*> g_profile{nullptr};

}  // namespace

// ---- IHostProfile -----------------------------------------------------------------

std::optional<CString> IHostProfile::Lookup(const CString& section, const CString& entry) {
    // The default marks absence: getting it back unchanged means no entry, so an entry whose
    // stored text is exactly this character also reads as missing.
    const CString missing(u"\uFFFF");
    CString text = GetProfileString(section, entry, missing);
    if (text == missing) return std::nullopt;
    return text;
}

int IHostProfile::GetProfileInt(const CString& section, const CString& entry, int def) {
    const auto text = Lookup(section, entry);
    // A present entry that holds no digits gives 0, not def.
    return text ? ParseProfileInt(*text) : def;
}

BOOL IHostProfile::WriteProfileInt(const CString& section, const CString& entry, int value) {
    CString text;
    text.Format(u"%d", value);
    return WriteProfileString(section, entry, text);
}

// ---- CMemoryHostProfile -----------------------------------------------------------

std::optional<CString> CMemoryHostProfile::Lookup(const CString& section, const CString& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Section and entry are used exactly as given, without the trimming the INI profile applies.
    const auto s = m_sections.find(section);
    if (s == m_sections.end()) return std::nullopt;
    const auto e = s->second.find(entry);
    if (e == s->second.end()) return std::nullopt;
    return e->second;
}

CString CMemoryHostProfile::GetProfileString(const CString& section, const CString& entry, const CString& def) {
    return Lookup(section, entry).value_or(def);
}

BOOL CMemoryHostProfile::WriteProfileString(const CString& section, const CString& entry, const CString& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // operator[] creates a missing section before the entry is set.
    m_sections[section][entry] = value;
    return TRUE;
}

// ---- CIniHostProfile --------------------------------------------------------------

CIniHostProfile::CIniHostProfile(const CString& path, bool bCreateFolder)
    : m_strPath(path), m_bCreateFolder(bCreateFolder) {}

std::vector<std::string> CIniHostProfile::ReadLines() const {
    std::vector<std::string> lines;
    std::string text;
    if (!ReadWholeFile(m_strPath.ToUtf8(), text)) return lines;
    while (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // byte-order marks some editors add
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();  // CRLF files
        lines.push_back(std::move(line));
        // A last line without '\n' is still read, and a final '\n' adds no empty line.
        start = end + 1;
    }
    return lines;
}

// The requested names are trimmed to match the trimmed names SameName takes from the file.
std::optional<CString> CIniHostProfile::Lookup(const CString& sectionIn, const CString& entryIn) {
    CString section(sectionIn), entry(entryIn);
    section.Trim();
    entry.Trim();
    std::lock_guard<std::mutex> lock(m_mutex);
    bool inSection = false;
    // The file is read again on each call; a missing or unreadable file gives no lines, so every
    // lookup misses.
    for (const std::string& line : ReadLines()) {
        if (const auto name = SectionOf(line)) {
            // A repeated header resumes matching, so a section split over several blocks is
            // searched whole, and the first match in file order wins.
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection || IsComment(line)) continue;
        const size_t eq = line.find('=');
        // Lines without '=' are skipped; the text before '=' is the entry name.
        if (eq != std::string::npos && SameName(std::string_view(line).substr(0, eq), entry))
            return Unquote(std::string_view(line).substr(eq + 1));
    }
    return std::nullopt;
}

CString CIniHostProfile::GetProfileString(const CString& section, const CString& entry, const CString& def) {
    return Lookup(section, entry).value_or(def);
}

BOOL CIniHostProfile::WriteProfileString(const CString& section, const CString& entry, const CString& value) {
    return ChangeEntries(section, {{entry, value}});
}

BOOL CIniHostProfile::ChangeEntries(const CString& section, const std::vector<EntryChange>& changes) {
    CString sectionName(section);
    sectionName.Trim();
    // A section name with ']' or a line break is refused, returning FALSE before the file is read.
    if (HasLineBreak(section) || sectionName.Find(u']') >= 0) return FALSE;
    std::vector<std::pair<CString, std::optional<std::string>>> wanted;   // trimmed name, new line or removal
    for (const auto& [entry, value] : changes) {
        CString entryName(entry);
        entryName.Trim();
        // Each name must be a non-empty single line without '=' and not start like a header or
        // comment; any bad change fails the whole call before the file is touched.
        if (HasLineBreak(entry) || (value && HasLineBreak(*value)) || entryName.IsEmpty() ||
            entryName.Find(u'=') >= 0 || entryName[0] == u'[' || entryName[0] == u';' || entryName[0] == u'#')
            return FALSE;
        // A value of nullopt means removal; otherwise the whole replacement line is built here,
        // before any lock is taken.
        wanted.emplace_back(entryName, value ? std::optional<std::string>(entryName.ToUtf8() + '=' +
                                                                          QuoteIfNeeded(value->ToUtf8()))
                                             : std::nullopt);
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    // Another process writing the same profile waits, so neither loses the other's entry.
    const std::filesystem::path folder = std::filesystem::path(m_strPath.ToUtf8()).parent_path();
    // A path with no folder part locks the current directory.
    const CFolderLock folderLock(CString::FromUtf8(folder.empty() ? std::string(".") : folder.string()));
    const std::vector<std::string> lines = ReadLines();
    std::vector<std::string> kept;
    std::vector<bool> done(wanted.size(), false);
    bool inSection = false;
    // npos means the section has not been seen, so missing entries then go into a new section at
    // the end.
    size_t insertAt = std::string::npos;   // in kept: after the last entry of the section
    for (const std::string& line : lines) {
        if (const auto name = SectionOf(line)) {
            inSection = SameName(*name, sectionName);
            kept.push_back(line);
            if (inSection) insertAt = kept.size();
            continue;
        }
        const size_t eq = line.find('=');
        // A set replaces only the first line of its entry: once done, later duplicates no longer
        // match and are kept unchanged; the first wanted change with the line's name wins.
        size_t match = wanted.size();
        if (inSection && !IsComment(line) && eq != std::string::npos)
            for (size_t w = 0; w < wanted.size() && match == wanted.size(); ++w)
                // A removal takes every line of the entry, so that no later duplicate shows through.
                if ((!done[w] || !wanted[w].second) && SameName(std::string_view(line).substr(0, eq), wanted[w].first))
                    match = w;
        if (match == wanted.size()) {
            kept.push_back(line);
            // Blank lines do not move the insertion point, so added entries land after the
            // section's last non-blank line, before any blank separator.
            if (inSection && !TrimBlanks(line).empty()) insertAt = kept.size();
            continue;
        }
        done[match] = true;
        // For a removal nothing is pushed, so the matched line is dropped.
        if (wanted[match].second) {
            kept.push_back(*wanted[match].second);
            insertAt = kept.size();
        }
    }
    std::vector<std::string> added;
    for (size_t w = 0; w < wanted.size(); ++w)
        if (!done[w] && wanted[w].second) added.push_back(*wanted[w].second);
    // Example: setting a=1 and b=2 in a section that holds only a replaces a's line in place and
    // inserts b=2 after the section's last non-blank line.
    if (!added.empty() && insertAt != std::string::npos) {
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(insertAt), added.begin(), added.end());
    } else if (!added.empty()) {
        // A blank line separates the new section from earlier text.
        if (!kept.empty() && !TrimBlanks(kept.back()).empty()) kept.emplace_back();
        kept.push_back('[' + sectionName.ToUtf8() + ']');
        kept.insert(kept.end(), added.begin(), added.end());
    }
    // When no line matched and nothing was added, as when removing an absent entry, the file is
    // left untouched and TRUE returned.
    if (added.empty() && std::find(done.begin(), done.end(), true) == done.end()) return TRUE;   // nothing to change
    std::string text;
    // Every line, the last included, ends with '\n', so CRLF lines read earlier are written back
    // with LF endings.
    for (const auto& line : kept) text += line + '\n';

    const std::string path = m_strPath.ToUtf8();
    mode_t mode = 0600;
    struct stat st {};
    // An existing file keeps its permission bits; a new one gets owner-only access.
    if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 0777;
    // The folder mode is passed only when the profile was built to create its folder.
    const std::optional<mode_t> folderMode = m_bCreateFolder ? std::optional<mode_t>(0700) : std::nullopt;
    return ReplaceFileContents(path, text, mode, folderMode) == 0 ? TRUE : FALSE;
}

// ---- the profile in use -----------------------------------------------------------

CString GetDefaultHostProfilePath() {
    const CString folder = GetUserConfigFolder();
    // Empty when no config folder is found, as when neither XDG_CONFIG_HOME nor HOME is usable.
    return folder.IsEmpty() ? CString() : JoinPath(folder, u"host-profile.ini");
}

IHostProfile* GetHostProfile() {
    IHostProfile* profile = g_profile.load();
    // Without SetHostProfile, or after SetHostProfile(nullptr), the in-memory default is used.
    return profile ? profile : &DefaultProfile();
}

void SetHostProfile(IHostProfile* profile) { g_profile.store(profile); }
