// CSerialPacket: builds the 10-byte request frames of the serial line protocol:
// SOH, command, sub-command, two address characters, two data characters, the two
// checksum characters (XOR of bytes 1 to 6 as "%02X") and EOT.
#pragma once

#include "platform/Collections.h"
#include "platform/Types.h"

class CSerialPacket {
public:
    static constexpr int FRAME_SIZE = 10;
    static constexpr BYTE SOH = 0x01;
    static constexpr BYTE EOT = 0x04;

    virtual ~CSerialPacket() = default;

    // Fills frame with the whole request, checksum included.
    static void FormatPacket(CByteArray& frame, BYTE command, BYTE subCommand, BYTE address1, BYTE address2,
                             BYTE data1, BYTE data2);
    // Writes the checksum characters of bytes 1 to 6 into bytes 7 and 8 (after a change).
    static void SetCheckSum(CByteArray& frame);
};
