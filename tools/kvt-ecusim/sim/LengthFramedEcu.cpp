/*
 * Answers the length-framed protocol from the scenario. The constructor reads settings, blocks and
 * write faults once. Answer() checks the frame, then routes a 5-byte request to the
 * identification, DTC, clear or block handler and a 6-byte one to ValueRequest(). Blocks, the
 * clear and test countdowns and the pending write are shared members guarded by m_mutex. Clear()
 * and ValueRequest() take that lock themselves, while BlockData(), ParameterWrite() and
 * FinishPendingWrite() run with it already held.
 */
#include "sim/LengthFramedEcu.h"

#include <algorithm>
#include <cstdio>

namespace ecusim {

namespace {

// Keeps only the low byte of a hexadecimal number, so "1FF" gives 0xFF, and an empty or unparsable
// text gives 0.
uint8_t HexByte(const std::string& text) { return static_cast<uint8_t>(ParseNumber(text, 16, 0) & 0xFF); }

std::string Setting(const std::map<std::string, std::string>& settings, const char* name) {
    const auto it = settings.find(name);
    return it == settings.end() ? std::string() : it->second;
}

// The two bytes of a DTC code "12-3": 12 and 3; 0 0 for anything else.
Bytes CodeBytes(const std::string& code) {
    const size_t dash = code.find('-');
    if (dash == std::string::npos) return {0, 0};
    return {static_cast<uint8_t>(ParseNumber(code.substr(0, dash), 10, 0)),
            static_cast<uint8_t>(ParseNumber(code.substr(dash + 1), 10, 0))};
}

// "CC.PP" of a block or test key.
std::string KeyText(const std::pair<uint8_t, uint8_t>& key) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X.%02X", key.first, key.second);
    return text;
}

// The sum of the message bytes is 0 modulo 256.
bool SumsToZero(const Bytes& message) {
    uint8_t sum = 0;
    for (uint8_t b : message) sum = static_cast<uint8_t>(sum + b);
    return sum == 0;
}

}  // namespace

LengthFramedEcu::LengthFramedEcu(const Scenario& scenario) : ScriptedEcu(scenario, Framing::LengthFramed) {
    const auto& settings = scenario.lengthFramed;
    // HexByte("") is 0, so a separate flag tells a missing command from command 00.
    m_bDtcCommand = !Setting(settings, "dtc").empty();
    m_dtcCommand = HexByte(Setting(settings, "dtc"));
    m_bEndlessPages = Setting(settings, "endlessPages") == "1";
    m_bClearCommand = !Setting(settings, "clear").empty();
    m_clearCommand = HexByte(Setting(settings, "clear"));
    const std::string busy = Setting(settings, "clearBusy");
    // A missing or unparsable clearBusy gives 0, so the first clear request is already done.
    m_nClearBusy = busy == "forever" ? -1 : static_cast<int>(ParseNumber(busy, 10, 0));
    m_bSnapshotCommand = !Setting(settings, "snapshot").empty();
    m_snapshotCommand = HexByte(Setting(settings, "snapshot"));
    const std::string e2p = Setting(settings, "e2p");
    const size_t colon = e2p.find(':');
    m_bE2p = colon != std::string::npos;
    // Without a colon there is no memory-busy block, and writes are stored at once.
    if (m_bE2p) m_e2pBlock = {HexByte(e2p.substr(0, colon)), HexByte(e2p.substr(colon + 1))};
    const std::string e2pBusy = Setting(settings, "e2pBusy");
    m_nE2pBusy = e2pBusy == "forever" ? -1 : static_cast<int>(ParseNumber(e2pBusy, 10, 0));
    for (const ScenarioItem& parameter : scenario.parameters) {
        const std::string write = parameter.Get("write");
        const Key key{HexByte(parameter.Get("command")), HexByte(parameter.Get("address"))};
        // Any other write value, or none, adds no entry, which ParameterWrite() reads as
        // WriteFault::None.
        if (write == "refuse") m_writeFaults[key] = WriteFault::Refuse;
        else if (write == "corrupt") m_writeFaults[key] = WriteFault::Corrupt;
    }

    for (const ScenarioItem& block : scenario.values)
        m_blocks[{HexByte(block.Get("command")), HexByte(block.Get("parameter"))}] = ParseHex(block.Get("data"));
    // Every History item is read this way, whatever its element name, so one with no parameter or
    // data lands at parameter 0 holding only the code's two bytes; e.g. code "12-3" with data "AA"
    // gives 0C 03 AA.
    for (const ScenarioItem& record : scenario.history) {
        Bytes data = CodeBytes(record.Get("code"));
        const Bytes rest = ParseHex(record.Get("data"));
        data.insert(data.end(), rest.begin(), rest.end());
        m_blocks[{HexByte(record.Get("command")), HexByte(record.Get("parameter"))}] = data;
    }
}

Bytes LengthFramedEcu::MakeAnswer(uint8_t command, const Bytes& body) {
    // The length counts address, length, command and checksum besides the body, hence body size +
    // 4.
    Bytes answer{kAnswerAddress, static_cast<uint8_t>(body.size() + 4), command};
    answer.insert(answer.end(), body.begin(), body.end());
    uint8_t sum = 0;
    for (uint8_t b : answer) sum = static_cast<uint8_t>(sum + b);
    // The negated sum brings the total to 0 modulo 256; e.g. command 71 with body {00}:
    // 00+05+71+00 = 76, checksum 8A.
    answer.push_back(static_cast<uint8_t>(-sum));
    return answer;
}

Bytes LengthFramedEcu::Identification() const {
    // The leading 0 is the parameter echo; a missing identification code sends 0 in its place.
    Bytes body{0};
    for (const char* name : {"category", "modelUpper", "modelLower", "typeUpper", "typeLower", "dataVersion"}) {
        const auto it = GetScenario().identification.find(name);
        body.push_back(it == GetScenario().identification.end() ? 0 : HexByte(it->second));
    }
    return MakeAnswer(kIdentification, body);
}

Bytes LengthFramedEcu::DtcPage(uint8_t command, uint8_t page) const {
    const std::vector<ScenarioItem>& dtcs = GetScenario().dtcs;
    constexpr size_t kPerPage = 3;
    // Page p starts at DTC (p-1)*3, and page 0 starts past the end, so its slots are all 0 0. With
    // 5 DTCs, page 2 holds DTCs 3 and 4, then 0 0, and its flag is 0 because 3+3 is not below 5.
    const size_t first = page == 0 ? dtcs.size() : (size_t{page} - 1) * kPerPage;
    const bool more = m_bEndlessPages || first + kPerPage < dtcs.size();
    Bytes body{page, static_cast<uint8_t>(more ? 1 : 0)};
    for (size_t i = first; i < first + kPerPage; ++i) {
        const Bytes pair = i < dtcs.size() ? CodeBytes(dtcs[i].Get("code")) : Bytes{0, 0};
        body.insert(body.end(), pair.begin(), pair.end());
    }
    return MakeAnswer(command, body);
}

Bytes LengthFramedEcu::Clear(uint8_t command, uint8_t parameter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // -2 means no clear is under way, so a new one loads clearBusy. With clearBusy 2 the answers
    // are 1, 1, then 0. With -1 the counter never moves and never resets.
    if (m_nBusyLeft == -2) m_nBusyLeft = m_nClearBusy;
    if (m_nBusyLeft == -1) return MakeAnswer(command, {1});
    if (m_nBusyLeft > 0) {
        --m_nBusyLeft;
        return MakeAnswer(command, {1});
    }
    // Resetting to -2 makes the next clear request count its busy answers from the start.
    m_nBusyLeft = -2;
    ++m_nClearsDone;
    // Zeroed blocks keep their length. A history key whose block has since gone, or one with the
    // snapshot command, is left alone.
    if (parameter & 0x01) {
        for (const ScenarioItem& record : GetScenario().history) {
            const Key key{HexByte(record.Get("command")), HexByte(record.Get("parameter"))};
            if (m_bSnapshotCommand && key.first == m_snapshotCommand) continue;
            const auto it = m_blocks.find(key);
            if (it != m_blocks.end()) it->second.assign(it->second.size(), 0);
        }
    }
    return MakeAnswer(command, {0});
}

Bytes LengthFramedEcu::ValueRequest(const Bytes& request) {
    // Tests are matched before parameters, so a key that both share always reaches the test, and a
    // test ignores the value byte.
    const uint8_t command = request[2];
    const uint8_t id = request[3];
    const uint8_t value = request[4];
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ScenarioItem& test : GetScenario().tests) {
        if (HexByte(test.Get("command")) != command || HexByte(test.Get("id")) != id) continue;
        const Key key{command, id};
        auto running = m_runningLeft.find(key);
        // The countdown starts at the first matching request. With running 2 the answers are 2, 2,
        // then the status. The entry is then erased, so a fourth request starts over.
        if (running == m_runningLeft.end())
            running = m_runningLeft.emplace(key, static_cast<int>(test.Number("running", 10))).first;
        if (running->second > 0) {
            --running->second;
            return MakeAnswer(command, {2});
        }
        m_runningLeft.erase(running);
        return MakeAnswer(command, {HexByte(test.Get("status", "1"))});
    }
    for (const ScenarioItem& parameter : GetScenario().parameters) {
        if (HexByte(parameter.Get("command")) != command || HexByte(parameter.Get("address")) != id) continue;
        return ParameterWrite(parameter, command, id, value);
    }
    // An empty answer is what Answer() also returns for a bad frame: no reply at all.
    return Bytes();
}

Bytes LengthFramedEcu::ParameterWrite(const ScenarioItem& parameter, uint8_t command, uint8_t address,
                                      uint8_t value) {
    // A refusal returns status 0 before a pending write is finished or the accepted count grows.
    const auto fault = m_writeFaults.find({command, address});
    const WriteFault kind = fault == m_writeFaults.end() ? WriteFault::None : fault->second;
    if (kind == WriteFault::Refuse) return MakeAnswer(command, {0});
    // A write that arrives while the last one is still being stored finishes that one first.
    FinishPendingWrite();
    m_pendingWrite.block = {HexByte(parameter.Get("blockCommand")), HexByte(parameter.Get("blockParameter"))};
    m_pendingWrite.index = static_cast<size_t>(parameter.Number("index", 10));
    m_pendingWrite.value = kind == WriteFault::Corrupt ? static_cast<uint8_t>(value ^ 0x01) : value;
    m_bPendingWrite = true;
    ++m_nWritesAccepted;
    // With no e2p block, or e2pBusy 0, the write is stored before the answer. With -1 it stays
    // pending until the next write finishes it.
    m_nE2pBusyLeft = m_bE2p ? m_nE2pBusy : 0;
    if (m_nE2pBusyLeft == 0) FinishPendingWrite();
    return MakeAnswer(command, {1});
}

void LengthFramedEcu::FinishPendingWrite() {
    if (!m_bPendingWrite) return;
    m_bPendingWrite = false;
    m_nE2pBusyLeft = 0;
    Bytes& block = m_blocks[m_pendingWrite.block];
    // operator[] creates a missing block, and a short one is padded with zeros up to the index.
    if (block.size() <= m_pendingWrite.index) block.resize(m_pendingWrite.index + 1, 0);
    block[m_pendingWrite.index] = m_pendingWrite.value;
}

bool LengthFramedEcu::BlockData(const Key& key, Bytes& data) {
    // Only reads of the memory-busy block, while a write is pending, count the window down. With
    // e2pBusy 2, reads give 01, 01, then the write is stored and the block's own data is read. If
    // that block has no data, there is no answer.
    if (m_bE2p && key == m_e2pBlock && m_bPendingWrite) {
        if (m_nE2pBusyLeft != 0) {
            if (m_nE2pBusyLeft > 0) --m_nE2pBusyLeft;
            data = {0x01};
            return true;
        }
        FinishPendingWrite();
    }
    const auto it = m_blocks.find(key);
    if (it == m_blocks.end()) return false;
    data = it->second;
    return true;
}

void LengthFramedEcu::SetWriteFault(uint8_t command, uint8_t address, WriteFault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeFaults[{command, address}] = fault;
}

int LengthFramedEcu::WritesAccepted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nWritesAccepted;
}

Bytes LengthFramedEcu::Answer(const Bytes& request) {
    Bytes reply;
    if (FindScriptedAnswer(request, reply)) return reply;
    // The scripted table is tried before any frame check. The length byte must equal the real
    // size, and the checksum must bring the sum to 0.
    if (request.size() < 5 || request[0] != kRequestAddress || request[1] != request.size() || !SumsToZero(request))
        return Bytes();
    if (request.size() == 6) return ValueRequest(request);
    if (request.size() != 5) return Bytes();
    const uint8_t command = request[2];
    const uint8_t parameter = request[3];
    // These commands come before block data, so a block under the identification (parameter 0),
    // DTC or clear command is never read.
    if (command == kIdentification && parameter == 0) return Identification();
    if (m_bDtcCommand && command == m_dtcCommand) return DtcPage(command, parameter);
    if (m_bClearCommand && command == m_clearCommand) return Clear(command, parameter);
    std::lock_guard<std::mutex> lock(m_mutex);
    Bytes body{parameter};
    Bytes data;
    if (!BlockData({command, parameter}, data)) return Bytes();
    // The body is the parameter echo followed by the block's data.
    body.resize(data.size() + 1);
    std::copy(data.begin(), data.end(), body.begin() + 1);
    return MakeAnswer(command, body);
}

EcuState LengthFramedEcu::State() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    EcuState state;
    for (const auto& [key, data] : m_blocks) state["block." + KeyText(key)] = ToHex(data);
    state["clears"] = std::to_string(m_nClearsDone);
    // Any value other than -2, including -1 for a clear that stays busy, shows as "busy".
    state["clear"] = m_nBusyLeft == -2 ? "idle" : "busy";
    state["writesAccepted"] = std::to_string(m_nWritesAccepted);
    std::string pending = "none";
    if (m_bPendingWrite)
        pending = KeyText(m_pendingWrite.block) + "[" + std::to_string(m_pendingWrite.index) + "]=" +
                  ToHex({m_pendingWrite.value});
    state["pendingWrite"] = pending;
    for (const auto& [key, left] : m_runningLeft) state["test." + KeyText(key)] = std::to_string(left);
    return state;
}

void LengthFramedEcu::SetBlock(uint8_t command, uint8_t parameter, const Bytes& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks[{command, parameter}] = data;
}

Bytes LengthFramedEcu::GetBlock(uint8_t command, uint8_t parameter) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_blocks.find({command, parameter});
    return it == m_blocks.end() ? Bytes() : it->second;
}

int LengthFramedEcu::ClearsDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nClearsDone;
}

}  // namespace ecusim
