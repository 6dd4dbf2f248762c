// The text form of the settings store files (the format is described in Registry.h):
// reading a file into keys and values, and writing it back. Lines that are not values
// (comments, blank or unreadable lines, repeated names) are kept verbatim, so that
// writing a file back never drops what somebody put there.
#pragma once

#include "platform/Registry.h"

#include <string>
#include <string_view>
#include <vector>

struct SSettingsValue {
    CString name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct SSettingsLine {
    bool isValue = false;
    SSettingsValue value;  // when isValue
    std::string raw;       // otherwise, the line as it was read
};

struct SSettingsKey {
    CString path;  // normalised (see NormalizeKeyPath); empty for the root
    std::vector<SSettingsLine> lines;
};

// keys[0] is the root: the lines before the first key header. A key that appears twice
// in a file is read as one, at its first place.
struct SSettingsDocument {
    std::vector<SSettingsKey> keys{SSettingsKey{}};
};

// Parts separated by single '\', without empty parts.
CString NormalizeKeyPath(std::u16string_view path);

SSettingsDocument ParseSettingsText(const std::string& text);
std::string FormatSettingsText(const SSettingsDocument& doc);

// Lookups ignore letter case. A key exists when it or a key below it is stored.
SSettingsKey* FindKey(SSettingsDocument& doc, const CString& path);
bool KeyExists(const SSettingsDocument& doc, const CString& path);
SSettingsValue* FindValue(SSettingsKey& key, const char16_t* name);
