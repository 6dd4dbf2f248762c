// The ECU of the length-framed protocol family. Every message is
//   address | total length | command | parameter | data ... | checksum
// with address 0x70 from the client and 0x00 from the ECU, and a checksum that makes all
// bytes of the message add up to 0 modulo 256. A request whose length or checksum does
// not hold gets no answer.
//
// Requests of 5 bytes (70 05 command parameter checksum):
//   - command 0x71, parameter 0: the identification, answered with the parameter echoed
//     and the data category, modelUpper, modelLower, typeUpper, typeLower, dataVersion
//     (the <Identification> codes);
//   - the DTC command (<LengthFramed dtc="..">) with a page number from 1: the page, the
//     parameter echoed, data: more-pages flag, then three code pairs of the <Dtcs>
//     (<Dtc code="12-3"/> gives the bytes 12 and 3; an empty place gives 0 0). The flag
//     is 1 while later pages hold codes (always, with endlessPages="1");
//   - the clear command (<LengthFramed clear="..">): answered 00 05 command status: 1
//     (busy) clearBusy times, then 0 (done); a done clear whose parameter has bit 0 set
//     zeroes the data of the fault history's <History> blocks ("forever" keeps it busy).
//     The drive recorder (on-board snapshot) is not the fault history: its records, those
//     of the command <LengthFramed snapshot="..">, stay;
//   - any command with a data block: the block's data behind the parameter echo. Blocks
//     are <Values><Block command= parameter= data=/>, and the history blocks
//     <History><Record command= parameter= code="12-3" data=/> (the code's two bytes in
//     front of the data) and <History><HistoryDtc command= code=/> (parameter 0).
// Requests of 6 bytes (70 06 command parameter value checksum), answered 00 05 command
// status:
//   - a <Tests><Test command= id= running= status=/> whose command and id match: status
//     2 (running) `running` times, then its status (1: done);
//   - a <Parameters><Parameter command= address= blockCommand= blockParameter= index=/>
//     whose command and address match: the value goes into that block at data index,
//     status 1. With <LengthFramed e2p="CC:PP" e2pBusy="n"> the ECU then stores it for a
//     while: the memory-busy block CC PP reads 01 for the next n readings of it ("forever":
//     always) and the value lands in its block when the busy block reads 00 again. A
//     parameter with write="refuse" answers status 0 and stores nothing; with
//     write="corrupt" it answers 1 and stores the value with its lowest bit flipped.
// Numbers are hexadecimal except running, clearBusy and index. The answer table of the
// scenario is tried first.
//
// State (command, parameter and bytes in hexadecimal): "block.CC.PP" the data of each block;
// "clears" the clears done; "clear" "busy" while one is under way, else "idle";
// "writesAccepted"; "pendingWrite" "CC.PP[index]=VV" while a write waits for the end of
// the busy window, else "none"; "test.CC.II" the running answers left of a test under way.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "sim/ScriptedEcu.h"

namespace ecusim {

class LengthFramedEcu : public ScriptedEcu {
public:
    static constexpr uint8_t kRequestAddress = 0x70;
    static constexpr uint8_t kAnswerAddress = 0x00;
    static constexpr uint8_t kIdentification = 0x71;

    explicit LengthFramedEcu(const Scenario& scenario);

    Bytes Answer(const Bytes& request) override;
    EcuState State() const override;

    // An answer: 00, length, command, body, checksum.
    static Bytes MakeAnswer(uint8_t command, const Bytes& body);

    // Thread-safe controls for tests.
    void SetBlock(uint8_t command, uint8_t parameter, const Bytes& data);
    Bytes GetBlock(uint8_t command, uint8_t parameter) const;
    // Clears that came to their end.
    int ClearsDone() const;
    // How a parameter write is treated from now on.
    enum class WriteFault { None, Refuse, Corrupt };
    void SetWriteFault(uint8_t command, uint8_t address, WriteFault fault);
    // Parameter writes the ECU accepted.
    int WritesAccepted() const;

private:
    using Key = std::pair<uint8_t, uint8_t>;

    Bytes Identification() const;
    Bytes DtcPage(uint8_t command, uint8_t page) const;
    Bytes Clear(uint8_t command, uint8_t parameter);
    Bytes ValueRequest(const Bytes& request);
    Bytes ParameterWrite(const ScenarioItem& parameter, uint8_t command, uint8_t address, uint8_t value);
    // Stores the value waiting for the end of the busy window.
    void FinishPendingWrite();
    // The data of a block request, the busy window counted down.
    bool BlockData(const Key& key, Bytes& data);

    uint8_t m_dtcCommand = 0;
    bool m_bDtcCommand = false;
    bool m_bEndlessPages = false;
    uint8_t m_clearCommand = 0;
    bool m_bClearCommand = false;
    int m_nClearBusy = 0;   // -1: forever
    uint8_t m_snapshotCommand = 0;
    bool m_bSnapshotCommand = false;

    mutable std::mutex m_mutex;
    std::map<Key, Bytes> m_blocks;
    std::map<Key, int> m_runningLeft;   // tests: (command, id) -> running answers left
    int m_nBusyLeft = -2;               // busy answers left in the clear under way; -2: none
    int m_nClearsDone = 0;

    bool m_bE2p = false;
    Key m_e2pBlock{0, 0};
    int m_nE2pBusy = 0;         // busy readings after a write; -1: forever
    int m_nE2pBusyLeft = 0;     // busy readings left of the write under way
    struct PendingWrite {
        Key block;
        size_t index = 0;
        uint8_t value = 0;
    };
    bool m_bPendingWrite = false;
    PendingWrite m_pendingWrite;
    std::map<Key, WriteFault> m_writeFaults;   // (command, address) -> fault
    int m_nWritesAccepted = 0;
};

}  // namespace ecusim
