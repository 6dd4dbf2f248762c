// The bytes that open and close a frame on the serial line: the interface's protocol
// inquiry and its answer, the serial-line ECU's packets and the eQV engine's frames.
#pragma once

#include "platform/Types.h"

constexpr BYTE SOH = 0x01;
constexpr BYTE EOT = 0x04;
