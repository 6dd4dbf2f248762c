/*
 * Simulates an ECU on the serial-line framing whose requests carry hex text. Answer checks the
 * request size and a two-character checksum, enters diagnostic mode, and then reads a block of
 * settings or writes single settings in m_settings. The constructor seeds identification words
 * from the scenario's Eqv attributes. m_mutex guards the settings and the mode, which State,
 * Setting and InDiagnosticMode read.
 */
#include "sim/EqvEngine.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "sim/SerialLineEcu.h"

namespace ecusim {

namespace {

// Only upper-case digits count; a lower-case digit makes the whole pair invalid.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte two upper-case hex characters stand for, or -1.
int HexByte(uint8_t high, uint8_t low) {
    const int h = HexValue(high);
    const int l = HexValue(low);
    return h < 0 || l < 0 ? -1 : h << 4 | l;
}

// An absent or empty attribute gives 0. Anything other than one to nine decimal digits throws,
// which keeps the value within unsigned.
unsigned Number(const Scenario& scenario, const char* name) {
    const auto it = scenario.eqv.find(name);
    if (it == scenario.eqv.end() || it->second.empty()) return 0;
    const std::string& text = it->second;
    if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        throw std::runtime_error(std::string("Eqv ") + name + " is not a number: \"" + text + "\"");
    return static_cast<unsigned>(std::stoul(text));
}

bool ChecksumIsRight(const Bytes& request) {
    uint8_t check = 0;
    // XOR of request bytes 1..6, compared as two upper-case hex characters in bytes 7 and 8: a XOR
    // of 0x3A must arrive as '3','A'.
    for (size_t i = 1; i <= 6; ++i) check ^= request[i];
    char text[3];
    std::snprintf(text, sizeof text, "%02X", check);
    return request[7] == static_cast<uint8_t>(text[0]) && request[8] == static_cast<uint8_t>(text[1]);
}

}  // namespace

EqvEngine::EqvEngine(const Scenario& scenario) : ScriptedEcu(scenario, Framing::SerialLine) {
    const unsigned number = Number(scenario, "number");
    SetWord(0xDA, Number(scenario, "type"));
    // Each word is stored high byte first: number 70000 (0x11170) gives DC DD = 11 70 and DE DF =
    // 00 01.
    SetWord(0xDC, number & 0xFFFF);
    SetWord(0xDE, number >> 16);
    SetWord(0xE0, Number(scenario, "date"));
    SetWord(0xE2, Number(scenario, "userId"));
}

void EqvEngine::SetWord(int address, unsigned value) {
    m_settings[static_cast<size_t>(address)] = static_cast<uint8_t>(value >> 8);
    m_settings[static_cast<size_t>(address + 1)] = static_cast<uint8_t>(value);
}

uint8_t EqvEngine::Setting(int address) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The address is masked to its low byte.
    return m_settings[static_cast<size_t>(address & 0xFF)];
}

bool EqvEngine::InDiagnosticMode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bDiagnosticMode;
}

EcuState EqvEngine::State() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    EcuState state;
    state["diagnosticMode"] = m_bDiagnosticMode ? "on" : "off";
    for (size_t address = 0; address < m_settings.size(); ++address) {
        // Block addresses are always listed and other addresses only when nonzero, under names
        // such as "setting.DA".
        const bool inBlock = address >= kBlockFirst && address < size_t{kBlockFirst + kBlockAddresses};
        if (!inBlock && m_settings[address] == 0) continue;
        char name[16];
        std::snprintf(name, sizeof name, "setting.%02zX", address);
        state[name] = ToHex({m_settings[address]});
    }
    return state;
}

Bytes EqvEngine::Answer(const Bytes& request) {
    Bytes reply;
    if (FindScriptedAnswer(request, reply)) return reply;
    // Scripted answers come before the size and checksum checks.
    if (request.size() != kRequestSize || !ChecksumIsRight(request)) return Refusal(request);
    const uint8_t command = request[1];
    const uint8_t sub = request[2];
    const int address = HexByte(request[3], request[4]);
    const int data = HexByte(request[5], request[6]);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entering diagnostic mode echoes the request; until then every other command is refused.
    if (command == 'E' && sub == 'B' && address == 0x00 && data == 0x01) {
        m_bDiagnosticMode = true;
        return request;
    }
    // address and data are -1 when their characters are not upper-case hex.
    if (!m_bDiagnosticMode || sub != 'B' || address < 0 || data < 0) return Refusal(request);
    if (command == 'C' && address == kBlockFirst && data == 0x00) {
        std::string block;
        for (int i = 0; i < kBlockAddresses; ++i) {
            char text[3];
            std::snprintf(text, sizeof text, "%02X", m_settings[static_cast<size_t>(kBlockFirst + i)]);
            block += text;
        }
        // The answer repeats request bytes 1..4 (the command, the sub byte and the two address
        // characters) and then the block as hex text.
        return SerialLineEcu::MakeAnswer(Bytes(request.begin() + 1, request.begin() + 5), block);
    }
    if (command == 'D') {
        // A write stores data at the parsed address, which is 0..255, and echoes the request.
        m_settings[static_cast<size_t>(address)] = static_cast<uint8_t>(data);
        return request;
    }
    return Refusal(request);
}

}  // namespace ecusim
