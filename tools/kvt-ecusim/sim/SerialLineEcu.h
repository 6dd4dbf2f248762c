// The ECU of the serial line protocol family: short ASCII frames between SOH (0x01) and
// EOT (0x04).
//
// A request is 10 bytes: SOH, command, sub-command, two address characters, two data
// characters, two checksum characters (XOR of bytes 1..6 as upper-case hex), EOT. An
// answer is 10 bytes (a two-character value) or 40 bytes (a block of 32 characters, 16
// data bytes written as hex): SOH, the request's bytes 1..4 again, the payload from byte 5
// on (position p of a block, counted from 1, is byte 4 + p), the checksum of bytes 1 up
// to the payload's end, EOT. A refusal is the 3 bytes 01 15 04.
//
// What the ECU answers (list = a one-character list code, e.g. 'D'):
//   C A 00 00               the ECU information block: category, model upper and lower,
//                           type upper and lower, two characters each, from position 1
//   B list 00 00            the number of set DTC bits of the list (10 bytes, "%02X")
//   C list x0 00            the block of the list and key x0: the DTC byte of group xh at
//                           position 2h+1, and every value the block holds
//   B list xh 00            the DTC byte of group xh alone at bytes 5-6 (40 bytes)
//   B list pp 00            a history pointer (10 bytes, "%02d")
//   C list pp 00            the same pointer at bytes 5-6 of a block, followed by the code
//                           of each history slot of the list, in record order
//   C list nn 00            a history record block: its code at positions 1-2, its values
//   list Z nn dd            a named command: answered with its data dd (or the answer the
//                           scenario gives for it); one that clears a history first gives
//                           every record of that list the empty code "00" and sets its
//                           pointers to 0 (an empty ring); the test-mode command starts
//                           function-test mode with its on data and ends it with its off data
//   list Z nn dd            any other: a function test drives the actuator of the test
//                           item nn with dd, answered with dd; the end of function-test
//                           mode stops every actuator driven.
// Function-test mode lasts until its end command, also when the client goes away (only
// switching the ECU off would end it). The scenario's answer table comes first; a request
// that none of these serves is refused.
//
// Scenario elements (characters are taken as they are; list and dataNo are the model's
// "Group" character and "DataNo"):
//   <Dtc list="D" dataNo="31" byte="05"/>
//   <Pointer list="H" dataNo="01" value="2"/>                      (in <History>)
//   <Record list="H" dataNo="50" code="05"> <Value position="3" text="0334"/> </Record>
//   <Value list="P" dataNo="10" position="1" text="0334"/>          (in <Values>)
//   <Command list="Z" dataNo="E0" answer="01" clears="H"/>          (in <Tests>)
//   <Command list="Z" dataNo="F0" modeOn="01" modeOff="00"/>        (in <Tests>)
//
// State: "block.<list>.<key>" the 32 characters of each block, "dtc.<list>.<dataNo>" the two
// characters of each DTC group, "pointer.<list>.<dataNo>" each history pointer (decimal),
// "slots.<list>" the codes of the list's history records, separated by blanks, "clears" the
// history clears carried out, "testMode" "on" or "off", "driven.<list><dataNo>" the data each
// actuator was last driven with since function-test mode last ended.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/ScriptedEcu.h"

namespace ecusim {

class SerialLineEcu : public ScriptedEcu {
public:
    static constexpr size_t kRequestSize = 10;
    static constexpr size_t kBlockChars = 32;

    explicit SerialLineEcu(const Scenario& scenario);

    Bytes Answer(const Bytes& request) override;
    EcuState State() const override;

    // Writes text into the block (list, key) from position (1-based) on, while the
    // simulator runs: the next request of that block sees it.
    void SetBlockText(char list, const std::string& key, size_t position, const std::string& text);

    // A whole frame: SOH, header (4 bytes), payload, checksum characters, EOT.
    static Bytes MakeAnswer(const Bytes& header, const std::string& payload);
    // The 10-byte request with its checksum.
    static Bytes MakeRequest(char command, char subCommand, const std::string& address, const std::string& data);

private:
    using BlockKey = std::pair<char, std::string>;   // list character, two address characters
    struct Pointer {
        std::string dataNo;
        int value = 0;
    };

    std::string& Block(const BlockKey& key);
    Bytes ComputedAnswer(const Bytes& request);
    std::string PointerBlock(char list, const Pointer& pointer) const;
    // Every record of the history list gets the empty code "00", its pointers 0.
    void ClearHistory(char list);
    // A named command or a function test (sub-command 'Z').
    Bytes CommandAnswer(const Bytes& request);

    mutable std::mutex m_mutex;
    std::map<BlockKey, std::string> m_blocks;                // 32 characters each
    std::map<BlockKey, std::string> m_dtcBytes;              // group (list, dataNo) -> two characters
    std::map<char, std::vector<Pointer>> m_pointers;         // list -> its pointers
    std::map<char, std::vector<std::string>> m_slotCodes;    // list -> code of each record
    std::map<BlockKey, std::string> m_commandAnswers;        // (list, dataNo) -> answer characters
    std::map<BlockKey, char> m_clearCommands;                // (list, dataNo) -> history list it clears
    std::map<char, std::vector<std::string>> m_recordKeys;   // history list -> dataNo of each record
    struct ModeData {
        std::string on;
        std::string off;
    };
    std::map<BlockKey, ModeData> m_modeCommands;             // (list, dataNo) -> its data
    bool m_bTestMode = false;
    std::map<BlockKey, std::string> m_driven;                // test item -> its last data
    int m_nClearsDone = 0;
};

}  // namespace ecusim
