/*
 * Maps a protocol code to its framing, finds where a request ends in the incoming bytes and builds
 * that framing's refusal; the scripted ECU answers only from the scenario's table, in table order,
 * first match winning.
 */
#include "sim/ScriptedEcu.h"

namespace ecusim {

// 'S', 'Q', 'E' and any other code fall back to serial-line framing.
Framing FramingFor(char protocolCode) {
    switch (protocolCode) {
    case 'K': return Framing::LengthFramed;
    case 'C': return Framing::Can;
    default: return Framing::SerialLine;
    }
}

int FrameLength(Framing framing, const Bytes& input) {
    if (input.empty()) return 0;
    switch (framing) {
    case Framing::SerialLine:
        if (input[0] != 0x01) return -1;
        if (input.size() < 10) return 0;
        return input[9] == 0x04 ? 10 : -1;
    case Framing::LengthFramed: {
        if (input[0] != 0x70) return -1;
        if (input.size() < 2) return 0;
        // Byte 1 is the whole frame's length: 70 06 waits for six bytes in all; a length below 4
        // is rejected.
        const int length = input[1];
        if (length < 4) return -1;
        return input.size() < size_t(length) ? 0 : length;
    }
    case Framing::Can:
        if (input[0] != 0x01) return -1;
        if (input.size() < 13) return 0;
        return input[12] == 0x04 ? 13 : -1;
    }
    return -1;
}

int ScriptedEcu::FrameLength(const Bytes& input) const { return ecusim::FrameLength(m_framing, input); }

bool ScriptedEcu::FindScriptedAnswer(const Bytes& request, Bytes& reply) const {
    for (const ScriptedAnswer& answer : m_scenario.answers) {
        if (answer.request.Matches(request)) {
            reply = answer.reply;
            return true;
        }
    }
    return false;
}

Bytes ScriptedEcu::Answer(const Bytes& request) {
    Bytes reply;
    // With no matching entry the reply stays empty.
    FindScriptedAnswer(request, reply);
    return reply;
}

Bytes ScriptedEcu::Refusal(const Bytes& request) const {
    switch (m_framing) {
    case Framing::SerialLine:
        return {0x01, 0x15, 0x04};
    case Framing::LengthFramed:
        return {0x00, 0x00};
    case Framing::Can: {
        // The refused service is request byte 3, or 0 for a shorter request.
        Bytes frame{0x01, 0x07, 0xB0, 0x7F, request.size() > 3 ? request[3] : uint8_t(0), 0, 0, 0, 0, 0, 0, 0, 0x04};
        uint8_t check = 0;
        // Byte 11 gets the XOR of bytes 1 to 10, leaving SOH and EOT out.
        for (size_t i = 1; i <= 10; ++i) check ^= frame[i];
        frame[11] = check;
        return frame;
    }
    }
    return {};
}

}  // namespace ecusim
