// The ECU of the CAN protocol family. Every frame on the line is 13 bytes:
//   0x01 | identifier high, low | 8 payload bytes | XOR of bytes 1..10 | 0x04
//
// Requests: the device-code request (identifier 0x7C0, command byte 1) is answered on
// 0x7B0 with the scenario's identification codes (payload: category, modelUpper,
// modelLower, typeUpper, typeLower); the scenario's answer table comes first and serves
// every other request.
//
// Diagnostic requests on 0x7C0 (payload: command, record, page, 0, Rec_ID low,
// selector*16 + Rec_ID high), answered on Rec_ID with the page in payload byte 0:
//   - command 2, selector 1: a page of the error-number list; two entries a page, entry
//     k (1-based) of the scenario's <History> records on page (k-1)/2, entry (k-1)%2, at
//     payload bytes 1+3e..3+3e: bit<<5 | byte<<2, middle<<4 | low nibble, high nibble of
//     the record's DTC (attributes recId, byte, bit);
//   - command 8, selector 3: a page of history record k (payload byte 1 = k) with the
//     record's <Value page= byte= bit= bits= raw=> fields of that page;
//   - command 4, selector 2: an initial-setting page with the <Values> that carry recId
//     and page; silent when none does;
//   - a function test: a request whose command byte is the d0 of a <Tests><Test d0=
//     recId= off=/> is answered on that recId with the request's payload repeated. The
//     test item (payload bytes 0..6) runs with its method byte (payload byte 7) until it
//     is driven with the off byte (default 00); the protocol has no test mode to end, and
//     a client that goes away leaves its tests running.
// Values without a page are broadcast: with <Can broadcastPeriod="ms"> the ECU sends a
// frame per identifier of those values, and a status frame per DTC identifier of <Dtcs>
// (bit `bit` of payload byte `byte` set), every period, from the client's first request
// on (the interface forwards CAN traffic only once it serves CAN; the protocol inquiry
// before stays clean) until the client leaves. Value fields are placed by
// EncodeField (the library's bit-field layout); negative raw values are two's complement.
// Broadcast faults of <Can>: broadcastDelay="ms" holds the first broadcast back that long
// after the first request; notBroadcast="190 1A3" (hexadecimal) never sends those
// identifiers' frames; its <BroadcastFault> children drop, garble or delay frames for a
// window of the broadcasting (sim/BroadcastFaults.h).
//
// Unasked traffic, controlled while the simulator runs (thread-safe):
//   - periodic broadcasts: a set of frames sent together every period;
//   - a stream: numbered frames (sequence number in payload bytes 0..3, big-endian) sent
//     as fast as the line takes them, optionally starting in the middle of a frame;
//   - injected bytes, sent as they are, e.g. to start the line in the middle of a frame.
// Pausing holds back the broadcasts and the stream (injected bytes still go); resuming
// continues where they stopped.
//
// State: "dtc.RRR" the status payload of each DTC identifier of <Dtcs> (hexadecimal bytes),
// "historyRecords" the entries of the error-number list, "broadcasts" "on" while periodic
// frames are set up, else "off", "paused" "on" or "off", "stream" "sent/count" once a
// stream was started, "test.<item>" the method byte of each function test running (the item
// is payload bytes 0..6 of its request in hexadecimal, "test.40 10 01 00 00 00 00").
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "sim/BroadcastFaults.h"
#include "sim/ScriptedEcu.h"

namespace ecusim {

class CanEcu : public ScriptedEcu {
public:
    static constexpr size_t kFrameSize = 13;
    static constexpr uint16_t kDeviceCodeRequestId = 0x7C0;
    static constexpr uint16_t kModelCodeResponseId = 0x7B0;

    // A frame with the markers and the checksum.
    static Bytes MakeFrame(uint16_t id, const std::array<uint8_t, 8>& payload);
    // The frame of a stream's sequence number.
    static Bytes StreamFrame(uint16_t id, uint32_t sequence);

    explicit CanEcu(const Scenario& scenario);

    Bytes Answer(const Bytes& request) override;
    void OnClientGone() override;
    std::vector<Bytes> Broadcasts(std::chrono::steady_clock::time_point now) override;
    EcuState State() const override;

    // Writes raw into a field laid out as the library decodes it: the top bits%8 bits end
    // at bit `bit` of payload byte `byte`, the whole bytes follow most significant first
    // (a multiple of 8 starts at the whole byte `byte`); bytes past the payload are dropped.
    static void EncodeField(std::array<uint8_t, 8>& payload, int byte, int bit, int bits, long long raw);
    // The status and value frames of the scenario's broadcasts.
    std::vector<Bytes> ScenarioBroadcastFrames() const;

    // Sends frames together every periodMs (0 or no frames: none), the first time after
    // firstDelayMs.
    void SetBroadcasts(std::vector<Bytes> frames, unsigned periodMs, unsigned firstDelayMs = 0);
    // Streams count frames on id, numbered from 0; the first one starts at byte
    // startOffset. Replaces a stream in progress.
    void StartStream(uint16_t id, uint32_t count, size_t startOffset = 0);
    // Frames of the stream handed to the line so far.
    uint32_t StreamFramesSent() const;
    bool StreamDone() const;
    void Inject(const Bytes& bytes);
    void Pause();
    void Resume();

private:
    Bytes DeviceCodeAnswer() const;
    Bytes ErrorNumberPage(uint16_t recId, uint8_t page) const;
    Bytes HistoryRecordPage(uint16_t recId, uint8_t page, uint8_t record) const;
    Bytes SettingPage(uint16_t recId, uint8_t page) const;
    Bytes FunctionTestAnswer(const Bytes& request);
    void ArmScenarioBroadcasts();

    mutable std::mutex m_mutex;
    std::vector<Bytes> m_broadcasts;
    std::chrono::milliseconds m_period{0};
    std::chrono::steady_clock::time_point m_nextBroadcast{};
    uint16_t m_streamId = 0;
    uint32_t m_streamCount = 0;
    uint32_t m_streamNext = 0;
    size_t m_streamOffset = 0;
    std::deque<Bytes> m_injected;
    bool m_bPaused = false;
    BroadcastFaults m_faults;
    std::map<std::string, uint8_t> m_runningTests;
    // The scenario's broadcasts (simulator thread only).
    unsigned m_scenarioPeriodMs = 0;
    unsigned m_scenarioDelayMs = 0;
    bool m_bScenarioBroadcasting = false;
};

}  // namespace ecusim
