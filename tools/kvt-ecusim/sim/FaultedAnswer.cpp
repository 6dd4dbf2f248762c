/*
 * Builds what goes back for one request under an answer fault: each case makes at most two pieces
 * from the ECU's answer, the request or the refusal. Kinds the switch does not name fall to the
 * default and send nothing.
 */
#include "sim/FaultedAnswer.h"

#include <algorithm>

namespace ecusim {

std::vector<AnswerPiece> FaultedAnswer(const Fault& fault, const Bytes& request, const Bytes& answer,
                                       const Bytes& refusal) {
    const std::chrono::milliseconds delay(fault.delayMs);
    // cutAt is clamped to the answer's size, so a cut past the end keeps it whole; e.g. cutAt 3 on
    // 10 bytes sends 3 bytes now and, for Cut, the other 7 after the delay.
    const auto cut = answer.begin() + static_cast<long>(std::min(fault.cutAt, answer.size()));
    switch (fault.kind) {
    case FaultKind::Late:
        return {{delay, answer}};
    case FaultKind::Garbage: {
        Bytes bytes = fault.garbage.empty() ? Bytes{0x04, 0xFF} : fault.garbage;
        bytes.insert(bytes.end(), answer.begin(), answer.end());
        return {{{}, bytes}};
    }
    case FaultKind::Cut:
        return {{{}, Bytes(answer.begin(), cut)}, {delay, Bytes(cut, answer.end())}};
    case FaultKind::Truncate:
        return {{{}, Bytes(answer.begin(), cut)}};
    case FaultKind::Corrupt: {
        Bytes bytes = answer;
        // A negative corruptAt counts from the end: -1 on 10 bytes gives 9, the last byte; a
        // position still outside the answer leaves it unchanged.
        const long at = fault.corruptAt < 0 ? static_cast<long>(bytes.size()) + fault.corruptAt : fault.corruptAt;
        if (at >= 0 && at < static_cast<long>(bytes.size())) bytes[static_cast<size_t>(at)] ^= fault.mask;
        return {{{}, bytes}};
    }
    case FaultKind::Refuse:
        return {{{}, refusal}};
    case FaultKind::Echo: {
        Bytes bytes = request;
        bytes.insert(bytes.end(), answer.begin(), answer.end());
        return {{{}, bytes}};
    }
    default:   // no answer, and the faults of the line
        return {};
    }
}

}  // namespace ecusim
