/*
 * Validates a bit field and extracts it from a CAN frame's payload, reading the partial top byte
 * first and then whole bytes, most significant first.
 */
#include "protocols/can/CANBitField.h"

#include <cstdint>

#include "protocols/can/CANFrame.h"

namespace can {

bool IsValidBitField(const SBitField& f) {
    if (f.nMsbByte < 0 || f.nMsbByte >= PAYLOAD_SIZE || f.nMsbBit < 0 || f.nMsbBit > 7) return false;
    if (f.nUsedBits < 1 || f.nUsedBits > 32) return false;
    const int whole = f.nUsedBits / 8;
    const int rest = f.nUsedBits % 8;
    // Example: 12 bits from bit 3 of byte 1 pass, since the 4 leftover bits fit in bits 3..0; 5
    // leftover bits from bit 3 would not.
    if (rest != 0 && rest > f.nMsbBit + 1) return false;   // the partial byte would run below bit 0
    const int lastByte = rest != 0 ? f.nMsbByte + whole : f.nMsbByte + whole - 1;
    return lastByte < PAYLOAD_SIZE;
}

bool DecodeBitField(const BYTE* pFrame, int nFrameSize, const SBitField& f, int& nValue) {
    if (!pFrame || nFrameSize < FRAME_SIZE || !IsValidBitField(f)) return false;
    const BYTE* pPayload = pFrame + PAYLOAD_OFFSET;
    const int whole = f.nUsedBits / 8;
    const int rest = f.nUsedBits % 8;
    uint64_t value = 0;
    int next = f.nMsbByte;
    if (rest != 0) {
        const int top = f.nMsbBit + 1;
        value = (pPayload[f.nMsbByte] >> (top - rest)) & ((1u << rest) - 1);
        next = f.nMsbByte + 1;
    }
    for (int i = 0; i < whole; ++i) value = value << 8 | pPayload[next + i];
    int64_t result = static_cast<int64_t>(value);
    // Example: a signed 12-bit raw value 0xFFF has bit 11 set and becomes 4095 - 4096 = -1.
    if (f.bSigned && value != 0 && (value >> (f.nUsedBits - 1)) & 1) result -= int64_t{1} << f.nUsedBits;
    nValue = static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(result & 0xFFFFFFFF)));
    return true;
}

}  // namespace can
