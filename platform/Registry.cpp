#include "platform/Registry.h"

#include "platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Store { Machine, User };

struct Value {
    CString name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// A line of a key: a value, or a comment/unreadable line kept verbatim so that writing
// the file back never drops what somebody put there.
struct Line {
    bool isValue = false;
    Value value;
    std::string raw;
};

struct Section {
    CString path;  // normalised; empty for the root
    std::vector<Line> lines;
};

// sections[0] is the root: the lines before the first key header.
struct Document {
    std::vector<Section> sections{Section{}};
};

struct OpenKey {
    Store store;
    CString path;
    bool writable;
};

std::mutex g_mutex;  // guards everything below and serialises file access within the process
std::optional<std::string> g_machineFile, g_userFile;
std::map<uintptr_t, OpenKey> g_handles;
uintptr_t g_nextHandle = 1;

// ---- paths and text escaping ------------------------------------------------------

CString NormalizeKeyPath(std::u16string_view path) {
    CString out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) {
            if (!out.IsEmpty()) out += u'\\';
            out += CString(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

CString JoinKeyPath(const CString& base, const char16_t* subKey) {
    const CString sub = NormalizeKeyPath(subKey ? std::u16string_view(subKey) : std::u16string_view());
    if (base.IsEmpty()) return sub;
    if (sub.IsEmpty()) return base;
    return base + u'\\' + sub;
}

// True when `path` is `key` or lies below it.
bool IsAtOrBelow(const CString& path, const CString& key) {
    if (key.IsEmpty()) return true;
    if (path.GetLength() < key.GetLength() || !path.Left(key.GetLength()).EqualsNoCase(key)) return false;
    return path.GetLength() == key.GetLength() || path[key.GetLength()] == u'\\';
}

std::string Escape(const std::string& text, const char* extra) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == '%' || (b && std::strchr(extra, c))) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

const char* const kNameSpecials = "=[#;";
const char* const kPathSpecials = "[]";

// ---- value lines ------------------------------------------------------------------

std::string HexBytes(const std::vector<BYTE>& data) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : data) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool ParseHexBytes(std::string_view text, std::vector<BYTE>& out) {
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

// The text of REG_SZ data when it can be written as text and read back identically.
std::optional<std::string> StringDataAsText(const std::vector<BYTE>& data) {
    if (data.size() % 2) return std::nullopt;
    std::u16string units;
    for (size_t i = 0; i < data.size(); i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (!units.empty() && units.back() == 0) units.pop_back();
    std::string utf8 = Utf16ToUtf8(units);
    if (Utf8ToUtf16(utf8) != units) return std::nullopt;  // lone surrogates: keep as bytes
    return utf8;
}

std::string FormatValueLine(const Value& v) {
    std::string line = Escape(v.name.ToUtf8(), kNameSpecials) + '=';
    if (v.type == REG_SZ) {
        if (auto text = StringDataAsText(v.data)) return line + "sz:" + Escape(*text, "");
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08x",
                      static_cast<unsigned>(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                                            (static_cast<unsigned>(v.data[3]) << 24)));
        return line + "dword:" + buf;
    }
    return line + "hex(" + std::to_string(v.type) + "):" + HexBytes(v.data);
}

bool ParseValueLine(std::string_view line, Value& v) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    v.name = CString::FromUtf8(Unescape(line.substr(0, eq)));
    std::string_view rest = line.substr(eq + 1);
    if (rest.starts_with("sz:")) {
        v.type = REG_SZ;
        v.data = RegStringData(CString::FromUtf8(Unescape(rest.substr(3))));
        return true;
    }
    if (rest.starts_with("dword:")) {
        const std::string digits(rest.substr(6));
        if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        const unsigned long n = std::strtoul(digits.c_str(), nullptr, 16);
        v.type = REG_DWORD;
        v.data = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16), static_cast<BYTE>(n >> 24)};
        return true;
    }
    if (rest.starts_with("hex(")) {
        const size_t close = rest.find("):");
        if (close == std::string_view::npos || close == 4) return false;
        const std::string number(rest.substr(4, close - 4));
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 10) return false;
        const unsigned long long type = std::strtoull(number.c_str(), nullptr, 10);
        if (type > 0xFFFFFFFFull) return false;
        v.type = static_cast<DWORD>(type);
        return ParseHexBytes(rest.substr(close + 2), v.data);
    }
    return false;
}

// ---- documents --------------------------------------------------------------------

Section* FindSection(Document& doc, const CString& path) {
    for (auto& s : doc.sections)
        if (s.path.EqualsNoCase(path)) return &s;
    return nullptr;
}

bool KeyExists(const Document& doc, const CString& path) {
    if (path.IsEmpty()) return true;
    for (const auto& s : doc.sections)
        if (!s.path.IsEmpty() && IsAtOrBelow(s.path, path)) return true;
    return false;
}

Value* FindValue(Section& s, const char16_t* name) {
    const CString wanted(name);
    for (auto& line : s.lines)
        if (line.isValue && line.value.name.EqualsNoCase(wanted)) return &line.value;
    return nullptr;
}

Document Parse(const std::string& text) {
    Document doc;
    Section* current = &doc.sections[0];
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        Line entry;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const CString path = NormalizeKeyPath(Utf8ToUtf16(Unescape(line.substr(1, line.size() - 2))));
            current = FindSection(doc, path);  // a repeated key continues the first one
            if (!current) {
                doc.sections.push_back(Section{path, {}});
                current = &doc.sections.back();
            }
            continue;
        }
        if (!line.empty() && line.front() != '#' && line.front() != ';' && ParseValueLine(line, entry.value) &&
            !FindValue(*current, entry.value.name)) {
            entry.isValue = true;
        } else {
            entry.raw = std::string(line);  // comment, blank, unreadable or duplicate: kept as is
        }
        current->lines.push_back(std::move(entry));
    }
    return doc;
}

std::string Serialize(const Document& doc) {
    std::string out;
    for (size_t i = 0; i < doc.sections.size(); ++i) {
        const Section& s = doc.sections[i];
        if (i > 0) out += '[' + Escape(s.path.ToUtf8(), kPathSpecials) + "]\n";
        for (const auto& line : s.lines) out += (line.isValue ? FormatValueLine(line.value) : line.raw) + '\n';
    }
    return out;
}

// ---- store files ------------------------------------------------------------------

std::string DefaultUserFile() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/kvtll/user-settings";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/kvtll/user-settings";
    return {};
}

std::string StoreFile(Store store) {
    const auto& set = store == Store::Machine ? g_machineFile : g_userFile;
    if (set) return *set;
    const char* env = std::getenv(store == Store::Machine ? "KVTLL_MACHINE_REGISTRY" : "KVTLL_USER_REGISTRY");
    if (env && *env) return env;
    return store == Store::Machine ? "/etc/kvtll/machine-settings" : DefaultUserFile();
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool OwnedByRootOrMe(const struct stat& st) { return st.st_uid == 0 || st.st_uid == geteuid(); }

// The checks of the header comment, on the file actually opened.
bool IsTrustedMachineFile(int fd, const std::string& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !OwnedByRootOrMe(st) || (st.st_mode & (S_IWGRP | S_IWOTH)))
        return false;
    struct stat folder {};
    if (stat(FolderOf(path).c_str(), &folder) != 0 || !OwnedByRootOrMe(folder)) return false;
    return !(folder.st_mode & (S_IWGRP | S_IWOTH)) || (folder.st_mode & S_ISVTX);
}

struct Loaded {
    Document doc;
    bool exists = false;
    bool readable = true;   // false: the file exists but could not be read; never overwrite it
    bool trusted = true;
};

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
        result.doc = Parse(text);
    close(fd);
    return result;
}

bool CanWrite(Store store) {
    const std::string path = StoreFile(store);
    if (path.empty()) return false;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (st.st_uid != geteuid() || access(path.c_str(), R_OK) != 0) return false;
        if (store == Store::Machine) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const bool trusted = fd >= 0 && IsTrustedMachineFile(fd, path);
            if (fd >= 0) close(fd);
            if (!trusted) return false;
        }
    }
    // The file is replaced by a rename, so its folder must take new entries; a folder
    // that does not exist yet is created on the first write.
    const std::string folder = FolderOf(path);
    return access(folder.c_str(), W_OK | X_OK) == 0 || errno == ENOENT;
}

LONG Save(Store store, const Document& doc) {
    const std::string path = StoreFile(store);
    mode_t mode = store == Store::Machine ? 0644 : 0600;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 0755;  // keep the owner's choice, never group/world write
    const int err = ReplaceFileContents(path, Serialize(doc), mode, store == Store::Machine ? 0755 : 0700);
    if (!err) return ERROR_SUCCESS;
    return err == EACCES || err == EPERM || err == EROFS ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
}

const char* NewFileComment(Store store) {
    return store == Store::Machine
               ? "# KVTLL settings, machine part. Lines: [key\\path], name=sz:text, name=dword:8 hex digits, "
                 "name=hex(type):bytes"
               : "# KVTLL settings, user part. Lines: [key\\path], name=sz:text, name=dword:8 hex digits, "
                 "name=hex(type):bytes";
}

// ---- handles ----------------------------------------------------------------------

std::optional<OpenKey> Resolve(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return OpenKey{Store::Machine, CString(), CanWrite(Store::Machine)};
    if (key == HKEY_CURRENT_USER) return OpenKey{Store::User, CString(), CanWrite(Store::User)};
    const auto it = g_handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == g_handles.end()) return std::nullopt;
    return it->second;
}

HKEY NewHandle(const OpenKey& key) {
    const uintptr_t id = g_nextHandle++;
    g_handles.emplace(id, key);
    return reinterpret_cast<HKEY>(id);
}

LONG OpenLocked(HKEY root, const char16_t* subKey, std::optional<bool> wantWrite, HKEY* out) {
    if (!out) return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    const auto base = Resolve(root);
    if (!base) return ERROR_INVALID_HANDLE;
    const CString path = JoinKeyPath(base->path, subKey);
    if (!KeyExists(Load(base->store).doc, path)) return ERROR_FILE_NOT_FOUND;
    const bool writable = CanWrite(base->store);
    if (wantWrite.value_or(false) && !writable) return ERROR_ACCESS_DENIED;
    *out = NewHandle(OpenKey{base->store, path, wantWrite.value_or(writable)});
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyW(HKEY root, const char16_t* subKey, HKEY* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return OpenLocked(root, subKey, std::nullopt, out);
}

LONG RegOpenKeyExW(HKEY root, const char16_t* subKey, DWORD, REGSAM access, HKEY* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return OpenLocked(root, subKey, (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0, out);
}

LONG RegCreateKeyW(HKEY root, const char16_t* subKey, HKEY* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!out) return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    const auto base = Resolve(root);
    if (!base) return ERROR_INVALID_HANDLE;
    if (!CanWrite(base->store)) return ERROR_ACCESS_DENIED;
    const CString path = JoinKeyPath(base->path, subKey);
    Loaded loaded = Load(base->store);
    if (!loaded.readable || !loaded.trusted) return ERROR_ACCESS_DENIED;
    if (!FindSection(loaded.doc, path)) {
        if (!loaded.exists) loaded.doc.sections[0].lines.push_back(Line{false, {}, NewFileComment(base->store)});
        if (!path.IsEmpty()) loaded.doc.sections.push_back(Section{path, {}});
        if (LONG rc = Save(base->store, loaded.doc)) return rc;
    }
    *out = NewHandle(OpenKey{base->store, path, true});
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    return g_handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegEnumValueW(HKEY key, DWORD index, CString& name, DWORD* type, std::vector<BYTE>& data) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto open = Resolve(key);
    if (!open) return ERROR_INVALID_HANDLE;
    Loaded loaded = Load(open->store);
    Section* section = FindSection(loaded.doc, open->path);
    if (!section) return ERROR_NO_MORE_ITEMS;
    for (const auto& line : section->lines) {
        if (!line.isValue) continue;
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
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto open = Resolve(key);
    if (!open) return ERROR_INVALID_HANDLE;
    Loaded loaded = Load(open->store);
    Section* section = FindSection(loaded.doc, open->path);
    const Value* value = section ? FindValue(*section, name) : nullptr;
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    data = value->data;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const char16_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> value;
    DWORD valueType = REG_NONE;
    if (LONG rc = RegQueryValueExW(key, name, &valueType, value)) return rc;
    if (type) *type = valueType;
    const DWORD needed = static_cast<DWORD>(value.size());
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data) std::copy(value.begin(), value.end(), data);
    if (size) *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto open = Resolve(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!open->writable || !CanWrite(open->store)) return ERROR_ACCESS_DENIED;
    Loaded loaded = Load(open->store);
    if (!loaded.readable || !loaded.trusted) return ERROR_ACCESS_DENIED;
    if (!loaded.exists) loaded.doc.sections[0].lines.push_back(Line{false, {}, NewFileComment(open->store)});
    Section* section = FindSection(loaded.doc, open->path);
    if (!section) {  // the key was removed from the file meanwhile: bring it back
        loaded.doc.sections.push_back(Section{open->path, {}});
        section = &loaded.doc.sections.back();
    }
    std::vector<BYTE> bytes(data, data + size);
    if (Value* existing = FindValue(*section, name)) {
        existing->type = type;
        existing->data = std::move(bytes);
    } else {
        section->lines.push_back(Line{true, Value{CString(name), type, std::move(bytes)}, {}});
    }
    return Save(open->store, loaded.doc);
}

LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    return RegSetValueExW(key, name, type, data, size);
}

std::vector<BYTE> RegStringData(const CString& text) {
    std::vector<BYTE> out;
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
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t ch = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (ch == 0) break;
        text += ch;
    }
    return CString(std::move(text));
}

void SetRegistryFiles(const CString& machinePath, const CString& userPath) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_machineFile = machinePath.IsEmpty() ? std::nullopt : std::optional<std::string>(machinePath.ToUtf8());
    g_userFile = userPath.IsEmpty() ? std::nullopt : std::optional<std::string>(userPath.ToUtf8());
}

CString GetRegistryFile(HKEY root) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (root == HKEY_LOCAL_MACHINE) return CString::FromUtf8(StoreFile(Store::Machine));
    if (root == HKEY_CURRENT_USER) return CString::FromUtf8(StoreFile(Store::User));
    return CString();
}

bool IsMachineRegistryTrusted() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Load(Store::Machine).trusted;
}
