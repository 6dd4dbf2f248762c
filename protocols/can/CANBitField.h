// A value's bit field in the payload of a CAN frame (payload byte k is frame byte 3 + k):
// UsedBitNumber bits whose most significant bit is bit MSB_BIT of payload byte MSB_BYTE,
// running on into the following bytes, most significant first. A width that is a
// multiple of 8 starts at the whole byte MSB_BYTE (MSB_BIT is then not used). Signed
// fields are two's complement of their width.
#pragma once

#include "platform/Types.h"

namespace can {

struct SBitField {
    int nMsbByte = 0;
    int nMsbBit = 7;
    int nUsedBits = 8;
    bool bSigned = false;
};

// True when the field lies inside the 8 payload bytes and is 1 to 32 bits wide; a field
// from the model that points outside is refused, never read.
bool IsValidBitField(const SBitField& field);
// Decodes the field from a 13-byte frame into nValue: false (nValue untouched) when the
// field is not valid or the frame is shorter than 13 bytes. 32-bit fields wrap into int.
bool DecodeBitField(const BYTE* pFrame, int nFrameSize, const SBitField& field, int& nValue);

}  // namespace can
