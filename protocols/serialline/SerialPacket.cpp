/*
 * FormatPacket fills the fixed fields and then has SetCheckSum write bytes 7 and 8, so a built
 * frame's checksum matches its fields; call SetCheckSum again after changing any of bytes 1 to 6.
 */
#include "protocols/serialline/SerialPacket.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

void CSerialPacket::FormatPacket(CByteArray& frame, BYTE command, BYTE subCommand, BYTE address1, BYTE address2,
                                 BYTE data1, BYTE data2) {
    frame.SetSize(FRAME_SIZE);
    frame[0] = SOH;
    frame[1] = command;
    frame[2] = subCommand;
    frame[3] = address1;
    frame[4] = address2;
    frame[5] = data1;
    frame[6] = data2;
    frame[9] = EOT;
    SetCheckSum(frame);
}

void CSerialPacket::SetCheckSum(CByteArray& frame) {
    if (frame.GetSize() < FRAME_SIZE) return;
    BYTE sum = 0;
    for (int i = 1; i <= 6; ++i) sum ^= frame[i];
    // The high nibble comes first: a sum of 0x3A gives '3' then 'A'.
    frame[7] = static_cast<BYTE>(kHexDigits[sum >> 4]);
    frame[8] = static_cast<BYTE>(kHexDigits[sum & 0x0F]);
}
