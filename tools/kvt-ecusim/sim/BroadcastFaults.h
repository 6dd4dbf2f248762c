// Faults of a CAN ECU's broadcasts: frames of one identifier (or of all) dropped, garbled
// or sent late, for a window of the broadcasting.
//
// Scenario form, children of <Can>:
//   <BroadcastFault kind="drop|garble|late"
//                   id="190"            the identifier (hexadecimal); absent: every one
//                   afterFrames="n"     the window opens at the n-th turn of the broadcasts
//                   afterMs="ms"        ... and not before ms after the first turn
//                   forFrames="n"       it stays open for n turns
//                   forMs="ms"          ... or for ms; with neither: to the end
//                   bytes="01 01 8F"    garble: sent instead of the frame (any bytes, any length)
//                   length="12"         garble: the frame cut (or padded with 00) to that length
//                   delay="500"/>       late: each frame goes out this long after its turn
// A garble with neither bytes nor length sends the frame with its checksum byte inverted.
// A turn is one period of the broadcasts, in which every identifier sends one frame, so
// n turns are n frames of each identifier. Turns and the time count from the first turn
// on and go on across clients: a window is used up once. The first fault whose window is
// open and whose identifier matches acts on a frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/Bytes.h"

namespace ecusim {

struct ScenarioItem;

struct BroadcastFault {
    enum class Kind { Drop, Garble, Late };
    Kind kind = Kind::Drop;
    std::optional<uint16_t> id;   // absent: every identifier
    unsigned afterFrames = 0;
    unsigned afterMs = 0;
    std::optional<unsigned> forFrames;
    std::optional<unsigned> forMs;
    Bytes bytes;                   // garble: sent instead of the frame
    std::optional<size_t> length;  // garble: the frame's length
    unsigned delayMs = 500;        // late
};

// Reads a <BroadcastFault> element; throws std::invalid_argument naming what is wrong.
BroadcastFault ParseBroadcastFault(const ScenarioItem& item);

// The faults applied turn by turn (one thread).
class BroadcastFaults {
public:
    using Clock = std::chrono::steady_clock;

    explicit BroadcastFaults(std::vector<BroadcastFault> faults);

    // One turn of the broadcasts: what of frames goes out now (late frames are held).
    Bytes Turn(const std::vector<Bytes>& frames, Clock::time_point now);
    // Held frames whose time has come, in order.
    std::vector<Bytes> TakeDue(Clock::time_point now);
    // Held frames are thrown away (the client they were for is gone).
    void DropHeld();

private:
    enum class Window { Pending, Open, Closed };
    struct Active {
        BroadcastFault fault;
        Window window = Window::Pending;
        unsigned openTurn = 0;
        Clock::time_point openTime{};
    };
    struct Held {
        Clock::time_point due;
        Bytes frame;
    };

    void UpdateWindows(Clock::time_point now);
    const BroadcastFault* FaultFor(uint16_t id) const;

    std::vector<Active> m_faults;
    unsigned m_turn = 0;
    bool m_bStarted = false;
    Clock::time_point m_start{};
    std::deque<Held> m_held;
};

}  // namespace ecusim
