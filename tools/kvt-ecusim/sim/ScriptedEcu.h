// An ECU that answers from the scenario's <Answers> table, framing requests the way its
// protocol family does. The protocol ECUs build on it: they compute answers from the
// scenario's data and fall back to the table.
#pragma once

#include "sim/Ecu.h"

namespace ecusim {

// How requests of a protocol family are framed and refused.
enum class Framing {
    SerialLine,   // 10 bytes, SOH (0x01) ... EOT (0x04); refusal 01 15 04
    LengthFramed, // 0x70, total length, ..., checksum; refusal 00 00 (a length no message has)
    Can,          // 13 bytes, 0x01 ... 0x04; refusal: identifier 0x7B0, payload 7F <request byte 3>
};

Framing FramingFor(char protocolCode);

// Length of the complete request of that framing at the start of input; 0 when more bytes
// are needed; -1 when the first byte cannot start a request.
int FrameLength(Framing framing, const Bytes& input);

class ScriptedEcu : public Ecu {
public:
    ScriptedEcu(const Scenario& scenario, Framing framing) : m_scenario(scenario), m_framing(framing) {}

    int FrameLength(const Bytes& input) const override;
    Bytes Answer(const Bytes& request) override;
    Bytes Refusal(const Bytes& request) const override;

protected:
    // The first table entry that matches; false when none does.
    bool FindScriptedAnswer(const Bytes& request, Bytes& reply) const;
    const Scenario& GetScenario() const { return m_scenario; }

private:
    Scenario m_scenario;
    Framing m_framing;
};

}  // namespace ecusim
