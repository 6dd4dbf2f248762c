/*
 * Builds the serial-line ECU's memory from the scenario and answers requests from it. The
 * constructor fills blocks keyed by list character and two address characters, plus DTC group
 * bytes, history pointers, record slot codes and named commands. Answer tries the scenario's table
 * first, refuses anything not 10 bytes long, then locks the mutex and dispatches through
 * ComputedAnswer; CommandAnswer and ClearHistory change state and run only under that lock. State
 * and SetBlockText take the same mutex.
 */
#include "sim/SerialLineEcu.h"

#include <bitset>
#include <cstdio>

namespace ecusim {

namespace {

constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kEot = 0x04;

std::string TwoChars(uint8_t a, uint8_t b) { return std::string{static_cast<char>(a), static_cast<char>(b)}; }

char ListChar(const ScenarioItem& item) {
    const std::string list = item.Get("list");
    return list.empty() ? '\0' : list[0];
}

// A "DataNo" as the two address characters it stands for.
std::string DataNo(const ScenarioItem& item) {
    // resize pads or truncates to exactly two characters ("5" gives "50"), so later code can index
    // dataNo[0] and dataNo[1].
    std::string dataNo = item.Get("dataNo");
    dataNo.resize(2, '0');
    return dataNo;
}

// Any non-hex character counts as 0.
uint8_t HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 0;
}

std::string Hex2(unsigned value) {
    char text[8];
    // Masking to one byte keeps the result at two characters.
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string Decimal2(int value) {
    char text[16];
    // Values above 99 give more than two characters; 123 gives "123".
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Position is 1-based and 0 is ignored; text past the block's end is dropped, so a block never
// grows: position 31 with "0334" writes only "03".
void Place(std::string& block, size_t position, const std::string& text) {
    if (position < 1) return;
    for (size_t i = 0; i < text.size() && position - 1 + i < block.size(); ++i) block[position - 1 + i] = text[i];
}

}  // namespace

// The checksum covers header and payload but not SOH; a two-character payload gives 10 bytes, a
// 32-character block 40.
Bytes SerialLineEcu::MakeAnswer(const Bytes& header, const std::string& payload) {
    Bytes frame;
    frame.reserve(1 + header.size() + payload.size() + 3);
    frame.push_back(kSoh);
    frame.insert(frame.end(), header.begin(), header.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
    uint8_t check = 0;
    for (size_t i = 1; i < frame.size(); ++i) check ^= frame[i];
    const std::string sum = Hex2(check);
    frame.insert(frame.end(), sum.begin(), sum.end());
    frame.push_back(kEot);
    return frame;
}

// Address and data are padded with '0' to two characters each, so the checksum always covers bytes
// 1 to 6.
Bytes SerialLineEcu::MakeRequest(char command, char subCommand, const std::string& address, const std::string& data) {
    Bytes frame{kSoh, static_cast<uint8_t>(command), static_cast<uint8_t>(subCommand)};
    for (const std::string* part : {&address, &data})
        for (size_t i = 0; i < 2; ++i) frame.push_back(static_cast<uint8_t>(i < part->size() ? (*part)[i] : '0'));
    uint8_t check = 0;
    for (size_t i = 1; i <= 6; ++i) check ^= frame[i];
    const std::string sum = Hex2(check);
    frame.insert(frame.end(), sum.begin(), sum.end());
    frame.push_back(kEot);
    return frame;
}

// A missing block is created as 32 '0' characters; reads in ComputedAnswer use find so a request
// never creates one.
std::string& SerialLineEcu::Block(const BlockKey& key) {
    auto it = m_blocks.find(key);
    if (it == m_blocks.end()) it = m_blocks.emplace(key, std::string(kBlockChars, '0')).first;
    return it->second;
}

SerialLineEcu::SerialLineEcu(const Scenario& scenario) : ScriptedEcu(scenario, Framing::SerialLine) {
    const auto id = [&](const char* name) {
        const auto it = scenario.identification.find(name);
        std::string text = it == scenario.identification.end() ? std::string() : it->second;
        // Pads on the left with '0' and keeps two characters: "5" gives "05", "ABC" gives "AB".
        text.insert(0, text.size() < 2 ? 2 - text.size() : 0, '0');
        return text.substr(0, 2);
    };
    // Ten characters fill positions 1 to 10 of the information block.
    Place(Block({'A', "00"}), 1,
          id("category") + id("modelUpper") + id("modelLower") + id("typeUpper") + id("typeLower"));

    for (const ScenarioItem& dtc : scenario.dtcs) {
        std::string byte = dtc.Get("byte", "00");
        byte.resize(2, '0');
        const std::string dataNo = DataNo(dtc);
        m_dtcBytes[{ListChar(dtc), dataNo}] = byte;
        // The group's byte sits at position 2h+1 of the block keyed by its first character.
        const size_t h = HexValue(dataNo[1]);
        // dataNo "31" lands in block ('D', "30") at positions 3 and 4; group F takes positions 31
        // and 32, the last.
        Place(Block({ListChar(dtc), std::string{dataNo[0], '0'}}), 2 * h + 1, byte);
    }
    for (const ScenarioItem& value : scenario.values) {
        const std::string dataNo = DataNo(value);
        // A value belongs to the block of its dataNo's first character followed by '0', from
        // position 1 by default.
        Place(Block({ListChar(value), std::string{dataNo[0], '0'}}), static_cast<size_t>(value.Number("position", 10, 1)),
              value.Get("text"));
    }
    for (const ScenarioItem& item : scenario.history) {
        if (item.element == "Pointer") {
            m_pointers[ListChar(item)].push_back({DataNo(item), static_cast<int>(item.Number("value", 10, 0))});
        } else if (item.element == "Record") {
            // Records keep their full dataNo as key; the keys are remembered so a clear can reset
            // each record's code.
            std::string& block = Block({ListChar(item), DataNo(item)});
            m_recordKeys[ListChar(item)].push_back(DataNo(item));
            const std::string code = item.Get("code");
            if (!code.empty()) {
                Place(block, 1, code);
                // Only records with a code get a slot, so slot order is the order of coded
                // records.
                m_slotCodes[ListChar(item)].push_back(code);
            }
            // Child values are placed after the code and can overwrite positions 1 and 2.
            for (const ScenarioItem& value : item.children)
                Place(block, static_cast<size_t>(value.Number("position", 10, 1)), value.Get("text"));
        }
    }
    for (const ScenarioItem& command : scenario.tests)
        if (command.element == "Command") {
            // An empty answer makes CommandAnswer echo the request's data.
            m_commandAnswers[{ListChar(command), DataNo(command)}] = command.Get("answer");
            const std::string clears = command.Get("clears");
            // Only the first character of clears names the list.
            if (!clears.empty()) m_clearCommands[{ListChar(command), DataNo(command)}] = clears[0];
            if (!command.Get("modeOn").empty() || !command.Get("modeOff").empty())
                m_modeCommands[{ListChar(command), DataNo(command)}] = {command.Get("modeOn"), command.Get("modeOff")};
        }
}

void SerialLineEcu::ClearHistory(char list) {
    // Resets positions 1 and 2 of each record block; operator[] adds empty entries for a list with
    // no history, and the counter still rises.
    for (const std::string& dataNo : m_recordKeys[list]) Place(Block({list, dataNo}), 1, "00");
    for (std::string& code : m_slotCodes[list]) code = "00";
    for (Pointer& pointer : m_pointers[list]) pointer.value = 0;
    ++m_nClearsDone;
}

void SerialLineEcu::SetBlockText(char list, const std::string& key, size_t position, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Place(Block({list, key}), position, text);
}

std::string SerialLineEcu::PointerBlock(char list, const Pointer& pointer) const {
    // Pointer value 2 with slot codes "05" and "00" gives "020500" followed by zeros up to 32
    // characters.
    std::string payload = Decimal2(pointer.value);
    const auto codes = m_slotCodes.find(list);
    if (codes != m_slotCodes.end())
        for (const std::string& code : codes->second) payload += code;
    payload.resize(kBlockChars, '0');
    return payload;
}

Bytes SerialLineEcu::CommandAnswer(const Bytes& request) {
    const Bytes header(request.begin() + 1, request.begin() + 5);
    // The key is the command byte and the address; byte 2 is always 'Z' here.
    const BlockKey key{static_cast<char>(request[1]), TwoChars(request[3], request[4])};
    const std::string data = TwoChars(request[5], request[6]);
    const auto command = m_commandAnswers.find(key);
    // An unknown item is a function test: its data is remembered as driven and echoed.
    if (command == m_commandAnswers.end()) {
        m_driven[key] = data;
        return MakeAnswer(header, data);
    }
    const auto clear = m_clearCommands.find(key);
    // A clear runs before the mode checks, both before the answer is built.
    if (clear != m_clearCommands.end()) ClearHistory(clear->second);
    const auto mode = m_modeCommands.find(key);
    if (mode != m_modeCommands.end() && data == mode->second.on) m_bTestMode = true;
    if (mode != m_modeCommands.end() && data == mode->second.off) {
        m_bTestMode = false;
        // Ending test mode forgets every driven actuator.
        m_driven.clear();
    }
    const std::string answer = command->second.empty() ? data : command->second;
    // Longer answer text is cut to two characters.
    return MakeAnswer(header, answer.substr(0, 2));
}

Bytes SerialLineEcu::ComputedAnswer(const Bytes& request) {
    const Bytes header(request.begin() + 1, request.begin() + 5);
    const char command = static_cast<char>(request[1]);
    const char sub = static_cast<char>(request[2]);
    const std::string address = TwoChars(request[3], request[4]);

    // Any 'Z' sub-command goes to the commands before the list lookups below.
    if (sub == 'Z') return CommandAnswer(request);
    if (command == 'C' && sub == 'A' && address == "00") return MakeAnswer(header, Block({'A', "00"}));

    // Pointers are checked before the DTC count and blocks, so a pointer at address "00" or at a
    // record's key answers instead of them.
    const auto pointers = m_pointers.find(sub);
    if (pointers != m_pointers.end()) {
        for (const Pointer& pointer : pointers->second) {
            if (pointer.dataNo != address) continue;
            if (command == 'B') return MakeAnswer(header, Decimal2(pointer.value));
            if (command == 'C') return MakeAnswer(header, PointerBlock(sub, pointer));
        }
    }
    if (command == 'B' && address == "00") {
        size_t count = 0;
        for (const auto& [group, byte] : m_dtcBytes)
            if (group.first == sub) count += std::bitset<8>(HexValue(byte[0]) << 4 | HexValue(byte[1])).count();
        return MakeAnswer(header, Hex2(static_cast<unsigned>(count)));
    }
    if (command == 'B') {
        const auto it = m_dtcBytes.find({sub, address});
        // A DTC group the scenario never named is refused.
        if (it == m_dtcBytes.end()) return Refusal(request);
        std::string payload = it->second;
        // Padding to 32 characters makes this a 40-byte answer.
        payload.resize(kBlockChars, '0');
        return MakeAnswer(header, payload);
    }
    if (command == 'C') {
        const auto it = m_blocks.find({sub, address});
        if (it != m_blocks.end()) return MakeAnswer(header, it->second);
    }
    return Refusal(request);
}

EcuState SerialLineEcu::State() const {
    const auto name = [](const char* what, const BlockKey& key) {
        // Keys read like "block.D.30".
        return std::string(what) + '.' + key.first + '.' + key.second;
    };
    // The whole snapshot is taken under the lock, so it never mixes the states before and after
    // one request.
    std::lock_guard<std::mutex> lock(m_mutex);
    EcuState state;
    for (const auto& [key, text] : m_blocks) state[name("block", key)] = text;
    for (const auto& [key, byte] : m_dtcBytes) state[name("dtc", key)] = byte;
    for (const auto& [list, pointers] : m_pointers)
        for (const Pointer& pointer : pointers) state[name("pointer", {list, pointer.dataNo})] = std::to_string(pointer.value);
    for (const auto& [list, codes] : m_slotCodes) {
        std::string joined;
        // Codes are joined with single blanks, none leading.
        for (const std::string& code : codes) joined += (joined.empty() ? "" : " ") + code;
        state[std::string("slots.") + list] = joined;
    }
    state["clears"] = std::to_string(m_nClearsDone);
    state["testMode"] = m_bTestMode ? "on" : "off";
    for (const auto& [item, data] : m_driven) state[std::string("driven.") + item.first + item.second] = data;
    return state;
}

Bytes SerialLineEcu::Answer(const Bytes& request) {
    Bytes reply;
    if (FindScriptedAnswer(request, reply)) return reply;
    // Only full 10-byte requests reach ComputedAnswer, which reads bytes 1 to 6 without checking
    // size.
    if (request.size() != kRequestSize) return Refusal(request);
    std::lock_guard<std::mutex> lock(m_mutex);
    return ComputedAnswer(request);
}

}  // namespace ecusim
