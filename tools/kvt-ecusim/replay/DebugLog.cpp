/*
 * Turns a debug log into entries, one line at a time. Each non-empty line is matched against three
 * labels that are all ten characters wide. A line with no label is accepted only as a header line,
 * and only before the first entry. An entry's time is read from fixed columns, and the bytes of
 * Sent and Received entries from " 0x.." groups. Times are carried past midnight by adding a day
 * to every later entry. Any other line throws DebugLogError carrying its line number.
 */
#include "replay/DebugLog.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>

namespace ecusim {

namespace {

constexpr size_t kLabelWidth = 10;
constexpr size_t kTimeWidth = 14;     // |hh:mm:ss mmm|
constexpr size_t kScreenWidth = 22;   // |name| or a name cut to this width
// The payload starts at column 46 (10 + 14 + 22); the screen name before it is skipped unread.
constexpr size_t kPayloadAt = kLabelWidth + kTimeWidth + kScreenWidth;
constexpr int64_t kDayMs = 24 * 3600 * 1000;

struct Label {
    std::string_view text;
    DebugLogEntry::Kind kind;
};
constexpr std::array<Label, 3> kLabels{{{"Sent:     ", DebugLogEntry::Kind::Sent},
                                        {"Received: ", DebugLogEntry::Kind::Received},
                                        {"Text:     ", DebugLogEntry::Kind::Text}}};

// The lines the log starts with, before its first entry.
constexpr std::array<std::string_view, 6> kHeaderStarts{"Version ",     "ResponseTimeOut", "RequestTimeOut",
                                                        "ReadTimeOut",  "Device identification TimeOut",
                                                        "CAN Retry Count"};

// substr clamps to the text's size, so a text shorter than start compares unequal instead of
// throwing.
bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// A number printed with "%<width>d": blanks, then at least one digit.
std::optional<int> PaddedNumber(std::string_view field) {
    size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    // An empty field or one of only blanks is no number.
    if (i == field.size()) return std::nullopt;
    int value = 0;
    for (; i < field.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(field[i]))) return std::nullopt;
        // Callers pass at most three characters, so the value stays under 1000 and cannot
        // overflow; " 5" gives 5, " 42" gives 42.
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

// "|hh:mm:ss mmm|" in milliseconds since midnight.
std::optional<int64_t> TimeOfDay(std::string_view field) {
    // The separators sit at fixed positions: in "| 9: 5: 3  42|" they are '|' at 0, ':' at 3 and
    // 6, ' ' at 9 and '|' at 13.
    if (field.size() != kTimeWidth || field[0] != '|' || field[3] != ':' || field[6] != ':' || field[9] != ' ' ||
        field[13] != '|')
        return std::nullopt;
    const auto hours = PaddedNumber(field.substr(1, 2));
    const auto minutes = PaddedNumber(field.substr(4, 2));
    const auto seconds = PaddedNumber(field.substr(7, 2));
    const auto millis = PaddedNumber(field.substr(10, 3));
    if (!hours || !minutes || !seconds || !millis || *hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
    // "| 9: 5: 3  42|" gives ((9 * 60 + 5) * 60 + 3) * 1000 + 42 = 32,703,042; the three
    // millisecond digits need no range check, being at most 999.
    return ((int64_t{*hours} * 60 + *minutes) * 60 + *seconds) * 1000 + *millis;
}

// " 0x1 0x7 0xC0": each byte a blank, "0x" and one or two hexadecimal digits.
std::optional<Bytes> HexGroups(std::string_view payload) {
    Bytes bytes;
    size_t i = 0;
    while (i < payload.size()) {
        if (!StartsWith(payload.substr(i), " 0x")) return std::nullopt;
        i += 3;
        int value = 0;
        int digits = 0;
        // At most two digits are taken; a third leaves i on a non-blank, so the check below
        // refuses the group. " 0x1 0x7 0xC0" gives 01 07 C0, and an empty payload gives no bytes.
        for (int digit; i < payload.size() && digits < 2 && (digit = HexDigit(payload[i])) >= 0; ++i, ++digits)
            value = value * 16 + digit;
        if (digits == 0 || (i < payload.size() && payload[i] != ' ')) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

DebugLogEntry ParseEntry(std::string_view line, const Label& label, size_t number) {
    // A line exactly 46 characters long passes, giving a Text entry or an entry with no bytes.
    if (line.size() < kPayloadAt) throw DebugLogError(number, "the entry is cut short");
    const auto time = TimeOfDay(line.substr(kLabelWidth, kTimeWidth));
    if (!time) throw DebugLogError(number, "no time of day where \"|hh:mm:ss mmm|\" belongs");
    DebugLogEntry entry;
    entry.kind = label.kind;
    entry.timeMs = *time;
    entry.line = number;
    // The note of a Text entry is not kept, only its time and line.
    if (label.kind == DebugLogEntry::Kind::Text) return entry;
    const auto bytes = HexGroups(line.substr(kPayloadAt));
    if (!bytes) throw DebugLogError(number, "the bytes are not \" 0x..\" groups");
    entry.bytes = *bytes;
    return entry;
}

}  // namespace

std::vector<DebugLogEntry> ParseDebugLog(std::istream& in) {
    std::vector<DebugLogEntry> entries;
    int64_t day = 0;
    std::string text;
    for (size_t number = 1; std::getline(in, text); ++number) {
        std::string_view line = text;
        // Strips the carriage return of a line that ended in CR LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const Label* label = nullptr;
        for (const Label& candidate : kLabels)
            if (StartsWith(line, candidate.text)) label = &candidate;
        if (!label) {
            // Header lines are accepted only while no entry has been read.
            bool header = entries.empty();
            if (header) {
                header = false;
                for (std::string_view start : kHeaderStarts) header = header || StartsWith(line, start);
            }
            if (!header) throw DebugLogError(number, "neither a header line nor a Sent, Received or Text entry");
            continue;
        }
        DebugLogEntry entry = ParseEntry(line, *label, number);
        // Entries are stamped before they queue for the file, so a time may lag the one
        // above it a little; a time half a day earlier is the next day.
        if (!entries.empty() && entry.timeMs + day < entries.back().timeMs - kDayMs / 2) day += kDayMs;
        // After 23:59:59 000 (86,399,000), a line at 00:00:01 000 (1,000) is below 86,399,000 −
        // 43,200,000, so day becomes 86,400,000 and the entry's time becomes 86,401,000. Later
        // lines are compared with times that already include the day.
        entry.timeMs += day;
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace ecusim
