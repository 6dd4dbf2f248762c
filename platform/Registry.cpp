/*
 * Carries out the registry calls over two settings files, one per store. Each public call takes
 * g_registryMutex, maps its HKEY through Resolve to a store and a key path, and loads the whole
 * file with Load. A write edits the parsed document and replaces the file through Save. Opened
 * keys exist only as numbered OpenKey records in g_handles; the two root constants are never
 * stored there. Before each write, WriteProblem checks the store, and the machine file is parsed
 * only when IsTrustedMachineFile accepts the descriptor actually opened.
 */
#include "platform/Registry.h"

#include "platform/FileSystem.h"
#include "platform/SettingsFile.h"
#include "platform/TextFile.h"
#include "platform/UserConfigFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Store { Machine, User };

// What a handle refers to: the store, the key path below its root (empty for the root itself), and
// whether writes through it are allowed, fixed when it was opened.
struct OpenKey {
    Store store;
    CString path;
    bool writable;
};

std::mutex g_registryMutex;  // guards everything below and serialises file access within the process
// Paths set by SetRegistryFiles; nullopt means StoreFile falls back to the environment or the
// default.
std::optional<std::string> g_machineFile, g_userFile;
std::map<uintptr_t, OpenKey> g_handles;
// Handles are counters starting at 1 cast to HKEY, so 0 never names an open key, and a closed
// handle's number is not given out again.
uintptr_t g_nextHandle = 1;

// ---- paths --------------------------------------------------------------------

CString JoinKeyPath(const CString& base, const char16_t* subKey) {
    // The subKey goes through NormalizeKeyPath first, so a null or empty one gives the base
    // unchanged; base "A" with a subKey normalizing to "B" gives "A\B".
    const CString sub = NormalizeKeyPath(subKey ? std::u16string_view(subKey) : std::u16string_view());
    if (base.IsEmpty()) return sub;
    if (sub.IsEmpty()) return base;
    return base + u'\\' + sub;
}

// ---- store files ------------------------------------------------------------------

std::string DefaultUserFile() {
    // Empty when there is no user configuration folder; StoreFile then returns empty, and Load
    // treats the user store as having no file.
    const CString folder = GetUserConfigFolder();
    return folder.IsEmpty() ? std::string() : JoinPath(folder, u"user-settings").ToUtf8();
}

std::string StoreFile(Store store) {
    // Precedence: a path from SetRegistryFiles, then a non-empty environment variable, then the
    // built-in default.
    const auto& set = store == Store::Machine ? g_machineFile : g_userFile;
    if (set) return *set;
    const char* env = std::getenv(store == Store::Machine ? "KVTLL_MACHINE_REGISTRY" : "KVTLL_USER_REGISTRY");
    if (env && *env) return env;
    return store == Store::Machine ? "/etc/kvtll/machine-settings" : DefaultUserFile();
}

std::string FolderOf(const std::string& path) {
    // "/etc/kvtll/x" gives "/etc/kvtll", "/x" gives "/", and a bare "x" gives ".".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A machine file named by the environment could be any user's own file, so only a
// root-owned one is trusted then; a file the host chose with SetRegistryFiles may be
// owned by the user running it.
bool MachineFileFromEnvironment() {
    const char* env = std::getenv("KVTLL_MACHINE_REGISTRY");
    // True only when no SetRegistryFiles path overrides the variable, since only then does the
    // environment choose the file.
    return !g_machineFile && env && *env;
}

// A regular file of an accepted owner that nobody else can write, in a folder of an
// accepted owner that others cannot replace it in; checked on the file actually opened.
template <typename OwnerAccepted>
bool IsProtectedFile(int fd, const std::string& path, OwnerAccepted ownerAccepted) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownerAccepted(st.st_uid) || (st.st_mode & (S_IWGRP | S_IWOTH)))
        return false;
    struct stat folder {};
    // The folder is checked by path with the same owner rule; a world-writable sticky folder such
    // as /tmp passes, since there only an entry's owner may rename or delete it.
    if (stat(FolderOf(path).c_str(), &folder) != 0 || !ownerAccepted(folder.st_uid)) return false;
    return !(folder.st_mode & (S_IWGRP | S_IWOTH)) || (folder.st_mode & S_ISVTX);
}

// Who may own a trusted machine file: root, or the user running the process (see
// MachineFileFromEnvironment).
bool MayOwnMachineFile(uid_t uid) { return uid == 0 || (uid == geteuid() && !MachineFileFromEnvironment()); }

// The checks of the header comment.
bool IsTrustedMachineFile(int fd, const std::string& path) { return IsProtectedFile(fd, path, &MayOwnMachineFile); }

// A missing file gives exists false with readable true, which the writers treat as an empty
// document to start from.
struct Loaded {
    SSettingsDocument doc;
    bool exists = false;
    bool readable = true;   // false: the file exists but could not be read; never overwrite it
    bool trusted = true;
};

// An unset path or a missing file gives an empty, readable result; any other open error marks it
// unreadable. A machine file failing the checks is not parsed at all, so its values are ignored as
// if it were absent.
Loaded Load(Store store) {
    Loaded result;
    const std::string path = StoreFile(store);
    if (path.empty()) return result;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.readable = errno == ENOENT;
        return result;
    }
    result.exists = true;
    std::string text;
    if (store == Store::Machine && !IsTrustedMachineFile(fd, path))
        result.trusted = false;
    else if (!ReadWholeFile(fd, text))
        result.readable = false;
    else
        result.doc = ParseSettingsText(text);
    close(fd);
    return result;
}

std::string UserName(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    // Falls back to text such as "user 1000" when the uid has no passwd entry.
    return pw ? std::string(pw->pw_name) : "user " + std::to_string(uid);
}

// Why this process cannot write the store's file, for a person to act on; empty when it
// can. The file is replaced by a rename, so its folder must take new entries; a folder
// that does not exist yet is made on the first write, below the nearest one that does.
std::string WriteProblem(Store store) {
    const std::string path = StoreFile(store);
    if (path.empty()) return "no settings file is set (the user has no home folder)";
    struct stat st {};
    const bool bExists = stat(path.c_str(), &st) == 0;
    if (bExists) {
        if (st.st_uid != geteuid()) return "it belongs to " + UserName(st.st_uid) + ", and only its owner writes it";
        // A write loads the whole file first, so a file that cannot be read cannot be updated.
        if (access(path.c_str(), R_OK) != 0) return std::string("it cannot be read (") + std::strerror(errno) + ")";
        // An existing machine file that fails the checks would be refused by the writers, so it is
        // reported here.
        if (store == Store::Machine) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const bool trusted = fd >= 0 && IsTrustedMachineFile(fd, path);
            if (fd >= 0) close(fd);
            if (!trusted)
                return "it is ignored, since others could change it (it or its folder is writable by group or others, "
                       "or it was named by KVTLL_MACHINE_REGISTRY and root does not own it)";
        }
    } else if (store == Store::Machine && !MayOwnMachineFile(geteuid())) {
        return "a machine settings file named by KVTLL_MACHINE_REGISTRY is believed only when root owns it";
    }
    std::string folder = FolderOf(path);
    int nStat = 0;
    while ((nStat = stat(folder.c_str(), &st)) != 0 && errno == ENOENT && folder != "/") folder = FolderOf(folder);
    if (nStat != 0) return "the folder " + folder + " cannot be reached (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    // Only when the file's own folder exists: a new machine file there must later pass
    // IsProtectedFile, so the folder needs an accepted owner and no group/world write unless it is
    // sticky.
    if (store == Store::Machine && !bExists && folder == FolderOf(path) &&
        (!MayOwnMachineFile(st.st_uid) || ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))))
        return "its folder " + folder + " could be changed by others, so a file made there would be ignored";
    // The file is replaced by a rename, and adding an entry to a folder needs both write and
    // search permission.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return (folder == FolderOf(path) ? "its folder " + folder
                                         : folder + ", where its folder " + FolderOf(path) + " would be made,") +
               " is not writable for " + UserName(geteuid()) + " (" + std::strerror(errno) + ")";
    return {};
}

// Runs all WriteProblem checks on every call; nothing is cached, so a permission change is seen at
// once.
bool CanWrite(Store store) { return WriteProblem(store).empty(); }

LONG Save(Store store, const SSettingsDocument& doc) {
    const std::string path = StoreFile(store);
    // New files get 0644 for the machine store, so others can read it, and 0600 for the user's
    // own.
    mode_t mode = store == Store::Machine ? 0644 : 0600;
    struct stat st {};
    // The mask 0755 removes group/world write: an existing 0664 file is written back as 0644.
    if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 0755;  // keep the owner's choice, never group/world write
    const int err = ReplaceFileContents(path, FormatSettingsText(doc), mode, store == Store::Machine ? 0755 : 0700);
    if (!err) return ERROR_SUCCESS;
    // Permission errors and a read-only file system give ERROR_ACCESS_DENIED; every other error
    // gives ERROR_WRITE_FAULT.
    return err == EACCES || err == EPERM || err == EROFS ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
}

SSettingsLine NewFileComment(Store store) {
    return SSettingsLine{false, {}, std::string("# KVTLL settings, ") + (store == Store::Machine ? "machine" : "user") +
                                        " part. Lines: [key\\path], name=sz:text, name=dword:8 hex digits, "
                                        "name=hex(type):bytes"};
}

// ---- handles ----------------------------------------------------------------------

std::optional<OpenKey> Resolve(HKEY key) {
    // Roots are resolved afresh each time, so their writable flag reflects the store now; opened
    // handles keep the flag they got when opened.
    if (key == HKEY_LOCAL_MACHINE) return OpenKey{Store::Machine, CString(), CanWrite(Store::Machine)};
    if (key == HKEY_CURRENT_USER) return OpenKey{Store::User, CString(), CanWrite(Store::User)};
    // An unknown or closed handle gives nullopt, which callers turn into ERROR_INVALID_HANDLE.
    const auto it = g_handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == g_handles.end()) return std::nullopt;
    return it->second;
}

HKEY NewHandle(const OpenKey& key) {
    const uintptr_t id = g_nextHandle++;
    g_handles.emplace(id, key);
    return reinterpret_cast<HKEY>(id);
}

// wantWrite nullopt asks for whatever the store allows; true fails with ERROR_ACCESS_DENIED when
// the store is not writable; false opens read-only even on a writable store.
LONG OpenLocked(HKEY root, const char16_t* subKey, std::optional<bool> wantWrite, HKEY* out) {
    if (!out) return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    const auto base = Resolve(root);
    if (!base) return ERROR_INVALID_HANDLE;
    const CString path = JoinKeyPath(base->path, subKey);
    // The key must exist in the current file; the handle keeps only the path, so each later call
    // looks the key up again.
    if (!KeyExists(Load(base->store).doc, path)) return ERROR_FILE_NOT_FOUND;
    const bool writable = CanWrite(base->store);
    if (wantWrite.value_or(false) && !writable) return ERROR_ACCESS_DENIED;
    *out = NewHandle(OpenKey{base->store, path, wantWrite.value_or(writable)});
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyW(HKEY root, const char16_t* subKey, HKEY* out) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return OpenLocked(root, subKey, std::nullopt, out);
}

LONG RegOpenKeyExW(HKEY root, const char16_t* subKey, DWORD, REGSAM access, HKEY* out) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // Only KEY_SET_VALUE or KEY_CREATE_SUB_KEY count as a write request: KEY_WRITE (0x20006)
    // contains both, KEY_READ (0x20019) neither.
    return OpenLocked(root, subKey, (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0, out);
}

LONG RegCreateKeyW(HKEY root, const char16_t* subKey, HKEY* out) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    if (!out) return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    const auto base = Resolve(root);
    if (!base) return ERROR_INVALID_HANDLE;
    // Permission is checked before loading; a file that exists but cannot be read or fails the
    // machine checks is refused as well, so it is never replaced.
    if (!CanWrite(base->store)) return ERROR_ACCESS_DENIED;
    const CString path = JoinKeyPath(base->path, subKey);
    Loaded loaded = Load(base->store);
    if (!loaded.readable || !loaded.trusted) return ERROR_ACCESS_DENIED;
    // FindKey needs the key's own line, unlike KeyExists in the open calls, so a key present only
    // through keys below it gets a line of its own here; an existing line means no rewrite.
    if (!FindKey(loaded.doc, path)) {
        // A file made by this write starts with NewFileComment in the document's first key entry.
        if (!loaded.exists) loaded.doc.keys[0].lines.push_back(NewFileComment(base->store));
        if (!path.IsEmpty()) loaded.doc.keys.push_back(SSettingsKey{path, {}});
        if (LONG rc = Save(base->store, loaded.doc)) return rc;
    }
    *out = NewHandle(OpenKey{base->store, path, true});
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // The root constants are not in g_handles, so closing them succeeds and does nothing; closing
    // a handle twice gives ERROR_INVALID_HANDLE the second time.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    return g_handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegEnumValueW(HKEY key, DWORD index, CString& name, DWORD* type, std::vector<BYTE>& data) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const auto open = Resolve(key);
    if (!open) return ERROR_INVALID_HANDLE;
    Loaded loaded = Load(open->store);
    SSettingsKey* section = FindKey(loaded.doc, open->path);
    // A key removed from the file after it was opened just has no values, not an error.
    if (!section) return ERROR_NO_MORE_ITEMS;
    for (const auto& line : section->lines) {
        if (!line.isValue) continue;
        // Only value lines are counted, not comments or blank lines; the post-decrement compares
        // first, so index 2 matches the third value line.
        if (index-- == 0) {
            name = line.value.name;
            if (type) *type = line.value.type;
            data = line.value.data;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_NO_MORE_ITEMS;
}

LONG RegQueryValueExW(HKEY key, const char16_t* name, DWORD* type, std::vector<BYTE>& data) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const auto open = Resolve(key);
    if (!open) return ERROR_INVALID_HANDLE;
    Loaded loaded = Load(open->store);
    SSettingsKey* section = FindKey(loaded.doc, open->path);
    const SSettingsValue* value = section ? FindValue(*section, name) : nullptr;
    // A missing key and a missing value both give ERROR_FILE_NOT_FOUND.
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    data = value->data;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const char16_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    // A buffer without its size cannot be checked; data null with size set only reports type and
    // size.
    if (data && !size) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> value;
    DWORD valueType = REG_NONE;
    if (LONG rc = RegQueryValueExW(key, name, &valueType, value)) return rc;
    if (type) *type = valueType;
    const DWORD needed = static_cast<DWORD>(value.size());
    // A 10-byte REG_SZ of four characters with *size 8 gives ERROR_MORE_DATA, *size 10, and
    // nothing copied.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data) std::copy(value.begin(), value.end(), data);
    if (size) *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD size) {
    // A null buffer is allowed only with size 0, which stores an empty value.
    if (!data && size) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const auto open = Resolve(key);
    if (!open) return ERROR_INVALID_HANDLE;
    // Both the flag from opening and the store's current state must allow writing.
    if (!open->writable || !CanWrite(open->store)) return ERROR_ACCESS_DENIED;
    Loaded loaded = Load(open->store);
    if (!loaded.readable || !loaded.trusted) return ERROR_ACCESS_DENIED;
    // A new file's first write adds the comment that describes the line formats.
    if (!loaded.exists) loaded.doc.keys[0].lines.push_back(NewFileComment(open->store));
    SSettingsKey* section = FindKey(loaded.doc, open->path);
    if (!section) {  // the key was removed from the file meanwhile: bring it back
        loaded.doc.keys.push_back(SSettingsKey{open->path, {}});
        section = &loaded.doc.keys.back();
    }
    std::vector<BYTE> bytes(data, data + size);
    // Overwriting keeps the value's position, so enumeration order holds; a new name is appended
    // after the key's other lines.
    if (SSettingsValue* existing = FindValue(*section, name)) {
        existing->type = type;
        existing->data = std::move(bytes);
    } else {
        section->lines.push_back(SSettingsLine{true, SSettingsValue{CString(name), type, std::move(bytes)}, {}});
    }
    // The whole document goes back to disk, comments included; the result is Save's code.
    return Save(open->store, loaded.doc);
}

LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    return RegSetValueExW(key, name, type, data, size);
}

std::vector<BYTE> RegStringData(const CString& text) {
    std::vector<BYTE> out;
    // Two bytes per UTF-16 unit plus two for the terminator: "ab" becomes 61 00 62 00 00 00.
    out.reserve((static_cast<size_t>(text.GetLength()) + 1) * 2);
    for (const char16_t ch : text.view()) {
        out.push_back(static_cast<BYTE>(ch & 0xFF));
        out.push_back(static_cast<BYTE>(ch >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

CString RegDataToString(const std::vector<BYTE>& data) {
    std::u16string text;
    // i + 1 < size skips an odd trailing byte; the loop ends at the first zero unit, so 61 00 62
    // 00 00 00 gives "ab".
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t ch = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (ch == 0) break;
        text += ch;
    }
    return CString(std::move(text));
}

void SetRegistryFiles(const CString& machinePath, const CString& userPath) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // An empty path clears the override, so StoreFile falls back to the environment variable or
    // the default again.
    g_machineFile = machinePath.IsEmpty() ? std::nullopt : std::optional<std::string>(machinePath.ToUtf8());
    g_userFile = userPath.IsEmpty() ? std::nullopt : std::optional<std::string>(userPath.ToUtf8());
}

CString GetRegistryWriteProblem(HKEY root) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // Only the two roots name a store; any other handle gives an empty text.
    if (root != HKEY_LOCAL_MACHINE && root != HKEY_CURRENT_USER) return CString();
    return CString::FromUtf8(WriteProblem(root == HKEY_LOCAL_MACHINE ? Store::Machine : Store::User));
}

CString GetRegistryFile(HKEY root) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    if (root == HKEY_LOCAL_MACHINE) return CString::FromUtf8(StoreFile(Store::Machine));
    if (root == HKEY_CURRENT_USER) return CString::FromUtf8(StoreFile(Store::User));
    return CString();
}

bool IsMachineRegistryTrusted() {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // An unset path or a missing machine file counts as trusted; only an existing file that fails
    // the checks gives false.
    return Load(Store::Machine).trusted;
}

bool IsFileProtectedLikeMachineRegistry(const CString& path) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // The machine file's owner; without a machine file, whoever could own one.
    std::optional<uid_t> storeOwner;
    const std::string store = StoreFile(Store::Machine);
    // Opened without blocking; a missing file leaves storeOwner empty, while an unset path or any
    // other open error gives false.
    const int storeFd = store.empty() ? -1 : open(store.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (storeFd >= 0) {
        struct stat storeStat {};
        const bool storeTrusted = IsTrustedMachineFile(storeFd, store) && fstat(storeFd, &storeStat) == 0;
        close(storeFd);
        if (!storeTrusted) return false;
        // Set only after the machine file has passed IsTrustedMachineFile.
        storeOwner = storeStat.st_uid;
    } else if (store.empty() || errno != ENOENT) {
        return false;
    }

    const std::string file = path.ToUtf8();
    // Not blocking: whatever sits at the path must not hold the caller up.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    const bool fileProtected = IsProtectedFile(fd, file, [&storeOwner](uid_t uid) {
        // With a machine file owned by uid 1000, files owned by 0 or 1000 are accepted; without a
        // machine file, MayOwnMachineFile decides.
        return storeOwner ? uid == 0 || uid == *storeOwner : MayOwnMachineFile(uid);
    });
    close(fd);
    return fileProtected;
}
