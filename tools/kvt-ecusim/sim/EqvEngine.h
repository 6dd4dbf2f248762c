// The ECU of an eQV engine: serial-line frames (10-byte requests SOH ... EOT with the XOR
// of bytes 1-6 as two upper-case hex characters), a memory of one-byte settings and a
// diagnostic mode that the tool switches on first.
//
// What the engine answers:
//   E B 00 01      switches to diagnostic mode; repeats the request
//   C B DA 00      (diagnostic mode) 40 bytes: SOH, "CBDA", the settings DA to E9 as 32
//                  hexadecimal characters, the checksum characters of bytes 1-36, EOT
//   D B aa dd      (diagnostic mode) stores dd at address aa; repeats the request
// A request with a wrong checksum, or a read or write before diagnostic mode, is refused
// (01 15 04). The scenario's answer table comes first.
//
// Scenario element (numbers in decimal; the date is the day count, 1 = 1 January 2000):
//   <Eqv type="2" number="70196" userId="4660" date="0"/>
// type sits at DA-DB, the number's low half at DC-DD and high half at DE-DF, the date at
// E0-E1 and the user ID at E2-E3, each high byte first.
//
// State: "diagnosticMode" "on" or "off"; "setting.AA" the byte at each address of the block
// DA to E9, and at every other address that holds a byte other than 0 (hexadecimal).
#pragma once

#include <array>
#include <mutex>

#include "sim/ScriptedEcu.h"

namespace ecusim {

class EqvEngine : public ScriptedEcu {
public:
    static constexpr size_t kRequestSize = 10;
    static constexpr int kBlockFirst = 0xDA;
    static constexpr int kBlockAddresses = 16;

    explicit EqvEngine(const Scenario& scenario);

    Bytes Answer(const Bytes& request) override;
    void OnClientGone() override {}
    EcuState State() const override;

    // Thread-safe views for tests.
    uint8_t Setting(int address) const;
    bool InDiagnosticMode() const;

private:
    void SetWord(int address, unsigned value);

    mutable std::mutex m_mutex;
    std::array<uint8_t, 256> m_settings{};
    bool m_bDiagnosticMode = false;
};

}  // namespace ecusim
