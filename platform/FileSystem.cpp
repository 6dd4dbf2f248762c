/*
 * Implements the file, folder, language and desktop helpers with POSIX calls and environment
 * variables, converting every path to UTF-8 with Native before it reaches the system. Two
 * process-wide overrides, the module folder and the language, share one mutex. SetModuleFolder and
 * SetUserLangID set them, and GetModuleFolder and GetUserDefaultLangID check them first. Without
 * an override those fall back to KVTLL_HOME or the executable's folder, and to the locale
 * environment variables.
 */
#include "platform/FileSystem.h"

#include "platform/TextFile.h"
#include "platform/UserConfigFolder.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <limits.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards both overrides below and is held only while they are read or written, never across
// environment or file-system calls.
std::mutex g_folderMutex;
// Empty when no folder was set, so GetModuleFolder falls back to KVTLL_HOME and then the
// executable's folder.
std::optional<CString> g_moduleFolder;
// 0 means no override, so GetUserDefaultLangID reads the environment.
WORD g_langOverride = 0;

std::string Native(const CString& path) { return path.ToUtf8(); }

// Keeps a lone "/" so the root never becomes empty: "/a/b//" gives "/a/b", "//" gives "/".
CString WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return CString::FromUtf8(path);
}

CString ExecutableFolder() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the path is built from the returned length n; a failure or
    // empty result gives an empty folder.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return CString();
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    // An executable directly under the root ("/app") has its slash at 0 and gets "/" as its
    // folder; a path with no slash gives empty.
    return slash == std::string::npos ? CString() : WithoutTrailingSlash(slash == 0 ? "/" : path.substr(0, slash));
}

struct LangEntry {
    const char* language;
    const char* country;  // the first entry of a language is its main identifier
    WORD id;
};

// Windows language identifiers of the locales a dealer installation is likely to meet.
const LangEntry kLanguages[] = {
    {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"en", "ZA", 0x1C09}, {"en", "IN", 0x4009},
    {"fr", "FR", 0x040C}, {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C},
    {"fr", "LU", 0x140C}, {"de", "DE", 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0C07},
    {"de", "LU", 0x1007}, {"it", "IT", 0x0410}, {"it", "CH", 0x0810}, {"ja", "JP", 0x0411},
    {"es", "ES", 0x040A}, {"es", "MX", 0x080A}, {"es", "AR", 0x2C0A}, {"es", "CL", 0x340A},
    {"es", "US", 0x540A}, {"nl", "NL", 0x0413}, {"nl", "BE", 0x0813}, {"pt", "BR", 0x0416},
    {"pt", "PT", 0x0816}, {"sv", "SE", 0x041D}, {"da", "DK", 0x0406}, {"nb", "NO", 0x0414},
    {"no", "NO", 0x0414}, {"fi", "FI", 0x040B}, {"pl", "PL", 0x0415}, {"cs", "CZ", 0x0405},
    {"hu", "HU", 0x040E}, {"el", "GR", 0x0408}, {"tr", "TR", 0x041F}, {"ru", "RU", 0x0419},
    {"zh", "CN", 0x0804}, {"zh", "TW", 0x0404}, {"ko", "KR", 0x0412}, {"th", "TH", 0x041E},
};

constexpr WORD kEnglishUS = 0x0409;
constexpr WORD kNoLanguage = 0x0400;

// Only a leading "$HOME" is replaced, and substr(5) skips exactly those five characters:
// "$HOME/Desk" with home "/u" gives "/u/Desk".
CString ExpandHome(const std::string& value, const std::string& home) {
    if (value.starts_with("$HOME")) return CString::FromUtf8(home + value.substr(5));
    return CString::FromUtf8(value);
}

// XDG_DESKTOP_DIR from the user-dirs file, empty when it does not say.
CString XdgDesktopDir(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME is ignored in favour of ~/.config, the same rule
    // GetUserConfigFolder applies.
    const std::string file = (config && *config == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::string text;
    if (!ReadWholeFile(file, text)) return CString();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string key = "XDG_DESKTOP_DIR=\"";
        // The value must be non-empty and the line must end at the closing quote, so a line with
        // trailing blanks or a comment after the quote does not match; the first matching line
        // wins.
        if (line.starts_with(key) && line.size() > key.size() && line.back() == '"')
            return ExpandHome(line.substr(key.size(), line.size() - key.size() - 1), home);
    }
    return CString();
}

}  // namespace

// The override wins over KVTLL_HOME, which wins over the executable's folder; only the override is
// stored, and the environment is read again on each call.
CString GetModuleFolder() {
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (g_moduleFolder) return *g_moduleFolder;
    }
    if (const char* home = std::getenv("KVTLL_HOME"); home && *home) return WithoutTrailingSlash(home);
    return ExecutableFolder();
}

void SetModuleFolder(const CString& path) {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    // An empty path clears the override, so later calls fall back to the environment.
    if (path.IsEmpty())
        g_moduleFolder.reset();
    else
        g_moduleFolder = WithoutTrailingSlash(Native(path));
}

CString GetUserConfigFolder() {
    // Only an absolute XDG_CONFIG_HOME counts; with neither it nor a non-empty HOME the result is
    // empty.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return CString::FromUtf8(std::string(xdg) + "/kvtll");
    if (const char* home = std::getenv("HOME"); home && *home)
        return CString::FromUtf8(std::string(home) + "/.config/kvtll");
    return CString();
}

bool FolderExists(const CString& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder; an empty path never
    // does.
    return !path.IsEmpty() && stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const CString& path) {
    struct stat st {};
    return !path.IsEmpty() && stat(Native(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CreateFolder(const CString& path) {
    if (path.IsEmpty()) return false;
    const std::string native = Native(path);
    // Starts at 1 so the leading '/' of an absolute path is not taken as an empty parent: for
    // "/a/b/c" it tries "/a" and "/a/b" before the full path.
    for (size_t pos = native.find('/', 1); pos != std::string::npos; pos = native.find('/', pos + 1))
        mkdir(native.substr(0, pos).c_str(), 0777);  // parents; failures show in the final check
    mkdir(native.c_str(), 0777);
    // Judged by the outcome, so a folder that already existed also gives true.
    return FolderExists(path);
}

std::vector<DirEntry> ListDirectory(const CString& folder) {
    std::vector<DirEntry> entries;
    const std::string native = Native(folder);
    DIR* dir = opendir(native.c_str());
    if (!dir) return entries;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = entry->d_type == DT_DIR;
        // A link to a folder is listed as a folder; a broken link fails stat and is listed as not
        // a folder.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {  // follow links as the old API did
            struct stat st {};
            isFolder = stat((native + '/' + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(DirEntry{CString::FromUtf8(name), isFolder});
    }
    closedir(dir);
    return entries;
}

WORD LangIDFromLocaleName(const CString& locale) {
    std::string name = Native(locale);
    // For "de_DE.UTF-8@euro" this leaves "de_DE".
    name = name.substr(0, name.find_first_of(".@"));  // drop encoding and modifier
    if (name.empty() || name == "C" || name == "POSIX") return kEnglishUS;
    // Both "de_DE" and "de-DE" split here; a name with no separator has an empty country and so
    // gets the language's main identifier.
    const size_t sep = name.find_first_of("_-");
    const std::string language = name.substr(0, sep);
    const std::string country = sep == std::string::npos ? std::string() : name.substr(sep + 1);
    WORD main = 0;
    // Matching is case-sensitive; the first row of a language is kept as main and an exact country
    // returns at once, so "fr_XX" falls through to the first fr row.
    for (const LangEntry& e : kLanguages) {
        if (language != e.language) continue;
        if (country == e.country) return e.id;
        if (!main) main = e.id;
    }
    return main ? main : kNoLanguage;
}

WORD GetUserDefaultLangID() {
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (g_langOverride) return g_langOverride;
    }
    // Only the first non-empty variable is used, even when it names a language missing from the
    // table: an LC_ALL of "xx" gives kNoLanguage without LANG being consulted.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(var); value && *value) return LangIDFromLocaleName(CString::FromUtf8(value));
    return kEnglishUS;
}

void SetUserLangID(WORD langId) {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_langOverride = langId;
}

CString GetDesktopFolder() {
    // Without HOME there is nothing to expand "$HOME" with and no fallback folder, so the result
    // is empty.
    const char* homeEnv = std::getenv("HOME");
    if (!homeEnv || !*homeEnv) return CString();
    const std::string home = homeEnv;
    // Both sides lose trailing slashes before the home comparison, so "/u/" and "/u" count as the
    // same folder; the entry must also exist as a folder, else ~/Desktop is tried.
    const CString xdg = XdgDesktopDir(home);
    // A desktop entry that names the home folder itself means "no desktop".
    if (!xdg.IsEmpty() && WithoutTrailingSlash(Native(xdg)) != WithoutTrailingSlash(home) && FolderExists(xdg))
        return xdg;
    const CString fallback = CString::FromUtf8(home + "/Desktop");
    return FolderExists(fallback) ? fallback : CString();
}

CString JoinPath(const CString& folder, const CString& name) {
    // Every leading '/' of the name is trimmed, so "/a/" and "//b" give "/a/b" rather than a path
    // from the root.
    if (folder.IsEmpty()) return name;
    CString rest(name);
    rest.TrimLeft(u'/');
    if (folder[folder.GetLength() - 1] == u'/') return folder + rest;
    return folder + u'/' + rest;
}

CString SafeFileNameComponent(const CString& name) {
    // Works on UTF-16 code units; only '/', '\', C0 controls and DEL change, so non-ASCII letters
    // and surrogate pairs pass through unchanged.
    std::u16string out = name.str();
    for (auto& ch : out)
        if (ch == u'/' || ch == u'\\' || ch < 0x20 || ch == 0x7F) ch = u'_';
    // Dots inside a name cannot make it a path step; only a name that is all "." or ".." can.
    if (out == u".") out = u"_";
    if (out == u"..") out = u"__";
    return CString(std::move(out));
}
