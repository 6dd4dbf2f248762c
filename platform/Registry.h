// The settings store: a stand-in for the registry calls the library makes, kept in two
// plain text files.
//
// Roots and files
//   HKEY_LOCAL_MACHINE  the machine part, "/etc/kvtll/machine-settings"
//                       (or $KVTLL_MACHINE_REGISTRY). Written only by the owner of the file.
//                       Values that grant access (the internal mode) are read from here only.
//   HKEY_CURRENT_USER   the user part, "$XDG_CONFIG_HOME/kvtll/user-settings"
//                       (default "~/.config/kvtll/user-settings"; or $KVTLL_USER_REGISTRY).
//   SetRegistryFiles() overrides both for the process (tests point them at temporary files).
//
// The machine file is trusted only when it is a regular file owned by root or by the
// user running the process (root only when the file was chosen through the environment,
// which any user can set), is not writable by group or others, and sits in a folder that
// others cannot replace it in (not group/world-writable unless sticky). An untrusted file
// is ignored as if it were missing, and is never written, so nobody but its owner can
// grant access through it.
//
// File format (UTF-8, one entry per line; written back in the same layout):
//   # comment                     lines starting with '#' or ';', and blank lines, are kept
//   [SOFTWARE\Varro\Mk.T]         a key: its path below the root, parts separated by '\'
//   Dealer Name=sz:Main Street Motors      a text value (REG_SZ with its terminating zero)
//   Retry Count=dword:0000000a            a 32-bit value (REG_DWORD), 8 hex digits
//   Blob=hex(3):00ff10                   any other type (number in brackets) or form, bytes in hex
// Value lines before the first key belong to the root itself. In key paths, names and
// texts, '%' and control characters are written as %XX (the UTF-8 byte in hex); names also
// escape '=', '[', '#' and ';', key paths '[' and ']'. Values may be of any length.
//
// Behaviour: key paths and value names are compared ignoring letter case; a value keeps
// its place when it is overwritten and new values are appended, so enumeration follows
// the stored order. A key exists when it or a key below it is stored. A missing key gives
// ERROR_FILE_NOT_FOUND from the open calls, a missing value ERROR_FILE_NOT_FOUND from the
// query, the end of an enumeration ERROR_NO_MORE_ITEMS. Writing needs a handle opened with
// write access (RegOpenKeyW and RegCreateKeyW grant it when the store may be written);
// otherwise ERROR_ACCESS_DENIED. Every call reads the file afresh and every write replaces
// it atomically, so other processes see complete files.
#pragma once

#include "platform/RegistryKey.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

using LONG = int32_t;
using REGSAM = DWORD;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Opens an existing key below root (a root or an open key); a null or empty subKey opens
// root itself. RegOpenKeyW asks for as much access as the store allows.
LONG RegOpenKeyW(HKEY root, const char16_t* subKey, HKEY* out);
LONG RegOpenKeyExW(HKEY root, const char16_t* subKey, DWORD options, REGSAM access, HKEY* out);
// Opens the key, creating it (and the store file) when missing; needs write access.
LONG RegCreateKeyW(HKEY root, const char16_t* subKey, HKEY* out);
LONG RegCloseKey(HKEY key);

// The index-th value of the key in stored order.
LONG RegEnumValueW(HKEY key, DWORD index, CString& name, DWORD* type, std::vector<BYTE>& data);
// A value by name (ignoring case); null or empty names the key's unnamed value.
LONG RegQueryValueExW(HKEY key, const char16_t* name, DWORD* type, std::vector<BYTE>& data);
// Buffer form: with data null, *size receives the size; a buffer smaller than the value
// gets nothing, ERROR_MORE_DATA and the size needed in *size.
LONG RegQueryValueExW(HKEY key, const char16_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD size);
LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);

// REG_SZ data: the text as UTF-16 code units (little-endian) with a terminating zero, and
// back (up to the first zero; an odd trailing byte is ignored).
std::vector<BYTE> RegStringData(const CString& text);
CString RegDataToString(const std::vector<BYTE>& data);

// Store files for this process; an empty path returns that root to its default location.
void SetRegistryFiles(const CString& machinePath, const CString& userPath);
CString GetRegistryFile(HKEY root);
// Why this process cannot write the store of root (HKEY_LOCAL_MACHINE or
// HKEY_CURRENT_USER), for a person to act on ("it belongs to root, and only its owner
// writes it"); empty when it can.
CString GetRegistryWriteProblem(HKEY root);
// False when a machine file exists but is ignored because it is not trustworthy.
bool IsMachineRegistryTrusted();
// True when the file passes the machine file's test against the machine file's own owner:
// a regular file owned by root or by the owner of the (trusted) machine file (without a
// machine file, by whoever could own one), writable by nobody else, in a folder of those
// owners that others cannot replace it in. Settings that decide what a machine value
// grants are believed only from such a file; an untrusted machine file gives false.
bool IsFileProtectedLikeMachineRegistry(const CString& path);
