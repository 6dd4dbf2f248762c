/*
 * Reads <BroadcastFault> scenario items and applies them to each turn of broadcast frames. Turn
 * starts the clock on its first call and moves each fault's window from pending to open to closed,
 * by the turn count and the time since start. It then passes each frame through, drops it, garbles
 * it or holds it. Held frames wait in a deque kept sorted by due time, which TakeDue empties from
 * the front and DropHeld clears. Windows and the turn count are never reset.
 */
#include "sim/BroadcastFaults.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sim/Scenario.h"

namespace ecusim {

namespace {

// The byte inverted by a garble that has neither bytes nor length.
constexpr size_t kChecksumByte = 11;
constexpr size_t kMaxLength = 4096;

std::optional<unsigned> Unsigned(const ScenarioItem& item, const char* name, int base = 10) {
    const auto it = item.attributes.find(name);
    if (it == item.attributes.end()) return std::nullopt;
    const std::string& text = it->second;
    const char* digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    // Eight digits keep a value within 32 bits in either base (99,999,999 or FFFFFFFF), so stoul
    // cannot overflow. Signs and blanks are refused, and a present but empty attribute is an
    // error, not an absent one.
    if (text.empty() || text.size() > 8 || text.find_first_not_of(digits) != std::string::npos)
        throw std::invalid_argument(std::string("broadcast fault: ") + name + " is not a number: \"" + text + "\"");
    return static_cast<unsigned>(std::stoul(text, nullptr, base));
}

BroadcastFault::Kind ParseKind(const std::string& name) {
    if (name == "drop") return BroadcastFault::Kind::Drop;
    if (name == "garble") return BroadcastFault::Kind::Garble;
    if (name == "late") return BroadcastFault::Kind::Late;
    throw std::invalid_argument("broadcast fault: unknown kind \"" + name + "\"");
}

uint16_t FrameId(const Bytes& frame) {
    // A frame shorter than three bytes counts as identifier 0, so a fault with id 0 acts on it
    // too.
    return frame.size() < 3 ? 0 : static_cast<uint16_t>(frame[1] << 8 | frame[2]);
}

Bytes Garbled(const BroadcastFault& fault, const Bytes& frame) {
    // Given bytes win over length and replace the whole frame.
    if (!fault.bytes.empty()) return fault.bytes;
    Bytes out = frame;
    // resize cuts the frame or pads it with 00 up to the length.
    if (fault.length) out.resize(*fault.length, 0x00);
    else if (out.size() > kChecksumByte) out[kChecksumByte] = static_cast<uint8_t>(~out[kChecksumByte]);
    return out;
}

}  // namespace

BroadcastFault ParseBroadcastFault(const ScenarioItem& item) {
    BroadcastFault fault;
    fault.kind = ParseKind(item.Get("kind"));
    if (const auto id = Unsigned(item, "id", 16)) {
        if (*id > 0xFFFF) throw std::invalid_argument("broadcast fault: id above FFFF");
        fault.id = static_cast<uint16_t>(*id);
    }
    fault.afterFrames = Unsigned(item, "afterFrames").value_or(0);
    fault.afterMs = Unsigned(item, "afterMs").value_or(0);
    fault.forFrames = Unsigned(item, "forFrames");
    fault.forMs = Unsigned(item, "forMs");
    // Without a delay attribute the default of 500 ms stays.
    fault.delayMs = Unsigned(item, "delay").value_or(fault.delayMs);
    if (const auto length = Unsigned(item, "length")) {
        if (*length > kMaxLength) throw std::invalid_argument("broadcast fault: length above 4096");
        fault.length = *length;
    }
    fault.bytes = ParseHex(item.Get("bytes"));
    return fault;
}

BroadcastFaults::BroadcastFaults(std::vector<BroadcastFault> faults) {
    for (BroadcastFault& fault : faults) m_faults.push_back({std::move(fault)});
}

void BroadcastFaults::UpdateWindows(Clock::time_point now) {
    const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start).count();
    for (Active& a : m_faults) {
        // m_turn is 0 during the first Turn, so afterFrames 3 opens the window on the fourth turn,
        // provided afterMs has also passed.
        if (a.window == Window::Pending && m_turn >= a.fault.afterFrames && sinceStart >= a.fault.afterMs) {
            a.window = Window::Open;
            a.openTurn = m_turn;
            a.openTime = now;
        }
        if (a.window != Window::Open) continue;
        const auto open = std::chrono::duration_cast<std::chrono::milliseconds>(now - a.openTime).count();
        // Opened at turn 3 with forFrames 2, the window closes when m_turn reaches 5, so it acts
        // on turns 3 and 4. The optionals are tested for presence, so a value of 0 closes the
        // window in the same update that opened it, and it acts on no frame.
        if ((a.fault.forFrames && m_turn >= a.openTurn + *a.fault.forFrames) || (a.fault.forMs && open >= *a.fault.forMs))
            a.window = Window::Closed;
    }
}

const BroadcastFault* BroadcastFaults::FaultFor(uint16_t id) const {
    for (const Active& a : m_faults)
        if (a.window == Window::Open && (!a.fault.id || *a.fault.id == id)) return &a.fault;
    return nullptr;
}

Bytes BroadcastFaults::Turn(const std::vector<Bytes>& frames, Clock::time_point now) {
    // The time for afterMs counts from the first turn.
    if (!m_bStarted) {
        m_bStarted = true;
        m_start = now;
    }
    UpdateWindows(now);
    Bytes out;
    for (const Bytes& frame : frames) {
        const BroadcastFault* fault = FaultFor(FrameId(frame));
        if (!fault) {
            out.insert(out.end(), frame.begin(), frame.end());
            continue;
        }
        switch (fault->kind) {
        case BroadcastFault::Kind::Drop:
            break;
        case BroadcastFault::Kind::Garble: {
            const Bytes garbled = Garbled(*fault, frame);
            out.insert(out.end(), garbled.begin(), garbled.end());
            break;
        }
        case BroadcastFault::Kind::Late: {
            const Held held{now + std::chrono::milliseconds(fault->delayMs), frame};
            // upper_bound places a frame after others with the same due time, so TakeDue releases
            // them in the order they were held.
            const auto at = std::upper_bound(m_held.begin(), m_held.end(), held.due,
                                             [](Clock::time_point t, const Held& h) { return t < h.due; });
            m_held.insert(at, held);
            break;
        }
        }
    }
    // A turn counts even when it had no frames.
    ++m_turn;
    return out;
}

std::vector<Bytes> BroadcastFaults::TakeDue(Clock::time_point now) {
    std::vector<Bytes> due;
    // The deque is sorted by due time, so the first frame not yet due ends the loop.
    while (!m_held.empty() && m_held.front().due <= now) {
        due.push_back(std::move(m_held.front().frame));
        m_held.pop_front();
    }
    return due;
}

// Windows and the turn count are left as they are, so a window already used stays used.
void BroadcastFaults::DropHeld() { m_held.clear(); }

}  // namespace ecusim
