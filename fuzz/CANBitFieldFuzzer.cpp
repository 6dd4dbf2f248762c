// Bit fields of CAN frames as a model may describe them: any position, width and sign
// over any frame. The decoder must refuse every field outside the payload without
// reading past the frame; a field it accepts must equal a bit-by-bit reading of the same
// layout, and the simulator's encoder must write back exactly that value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocols/can/CANBitField.h"
#include "sim/CanEcu.h"

namespace {

// The layout read one bit at a time: the top bits%8 bits end at bit MSB_BIT of byte
// MSB_BYTE, whole bytes follow.
int64_t Reference(const uint8_t* payload, const can::SBitField& f) {
    std::vector<int> bits;   // bit positions, most significant first, as byte*8 + bit
    const int rest = f.nUsedBits % 8;
    int next = f.nMsbByte;
    if (rest != 0) {
        for (int i = 0; i < rest; ++i) bits.push_back(f.nMsbByte * 8 + f.nMsbBit - i);
        next = f.nMsbByte + 1;
    }
    for (int b = 0; b < f.nUsedBits / 8; ++b)
        for (int i = 7; i >= 0; --i) bits.push_back((next + b) * 8 + i);
    int64_t value = 0;
    for (int pos : bits) value = value << 1 | ((payload[pos / 8] >> (pos % 8)) & 1);
    if (f.bSigned && value != 0 && (value >> (f.nUsedBits - 1)) & 1) value -= int64_t{1} << f.nUsedBits;
    return static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    can::SBitField field;
    field.nMsbByte = static_cast<int8_t>(data[0]) % 12;
    field.nMsbBit = static_cast<int8_t>(data[1]) % 10;
    field.nUsedBits = data[2] % 40;
    field.bSigned = (data[3] & 1) != 0;
    // The frame is exactly what is left, so a short one ends where the input ends.
    std::vector<uint8_t> frame(data + 4, data + size);
    int value = 0;
    const bool accepted = can::DecodeBitField(frame.data(), static_cast<int>(frame.size()), field, value);
    if (accepted != (can::IsValidBitField(field) && frame.size() >= 13)) std::abort();
    if (!accepted) return 0;
    if (value != Reference(frame.data() + 3, field)) std::abort();

    std::array<uint8_t, 8> payload{};
    ecusim::CanEcu::EncodeField(payload, field.nMsbByte, field.nMsbBit, field.nUsedBits, value);
    std::array<uint8_t, 13> encoded{};
    std::copy(payload.begin(), payload.end(), encoded.begin() + 3);
    int decoded = 0;
    if (!can::DecodeBitField(encoded.data(), 13, field, decoded) || decoded != value) std::abort();
    return 0;
}
