// What goes back to the client for one request under a fault of its answer: the pieces
// that go out, each some time after the request arrived.
#pragma once

#include <chrono>
#include <vector>

#include "sim/Bytes.h"
#include "sim/Scenario.h"

namespace ecusim {

struct AnswerPiece {
    std::chrono::milliseconds delay{0};
    Bytes bytes;
};

// The answer to request as the fault (not a fault of the line) lets it go; refusal is what
// the protocol refuses the request with.
std::vector<AnswerPiece> FaultedAnswer(const Fault& fault, const Bytes& request, const Bytes& answer,
                                       const Bytes& refusal);

}  // namespace ecusim
