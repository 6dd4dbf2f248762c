// Request frames, answer matchers and bit-field decoding of the CAN protocol.
#include <gtest/gtest.h>

#include <vector>

#include "protocols/can/CANBitField.h"
#include "protocols/can/CANFrame.h"

namespace {

using Bytes = std::vector<BYTE>;

// Copies a byte vector into a CByteArray element by element, so expected frames can be written as
// brace lists.
CByteArray ToArray(const Bytes& bytes) {
    CByteArray array;
    for (BYTE b : bytes) array.Add(b);
    return array;
}

// Copies a CByteArray's data into a byte vector, so whole frames can be compared with EXPECT_EQ.
Bytes ToBytes(const CByteArray& array) { return Bytes(array.GetData(), array.GetData() + array.GetSize()); }

// A frame on identifier 0x18F with these payload bytes.
Bytes Frame(const Bytes& payload) {
    // Builds a 13-byte frame with a fixed header in bytes 0 to 2 and the trailer 0x04 in byte 12.
    // At most 8 payload bytes are copied, into bytes 3 to 10. Byte 11 stays 0, because
    // DecodeBitField does not need a valid checksum.
    Bytes frame(13, 0);
    frame[0] = 0x01;
    frame[1] = 0x01;
    frame[2] = 0x8F;
    for (size_t i = 0; i < payload.size() && i < 8; ++i) frame[3 + i] = payload[i];
    frame[12] = 0x04;
    return frame;
}

// Holds the arguments of one FormatRequest call together with the frame that call must produce.
struct RequestCase {
    const char* name;
    WORD recId;
    BYTE command, selector, page, record;
    Bytes expected;
};

// FormatRequest returns the length, 13. The two 0x1B5 cases differ only in page, 0 or 1, and in
// checksum, 0x61 or 0x60, so the checksum covers the page byte.
TEST(CANRequestFrame, LayoutAndChecksum) {
    const RequestCase cases[] = {
        {"device code", 0, 1, 0, 0, 0, {0x01, 0x07, 0xC0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6, 0x04}},
        {"error-number page 0 of 1B5", 0x1B5, 2, 1, 0, 0,
         {0x01, 0x07, 0xC0, 0x02, 0x00, 0x00, 0x00, 0xB5, 0x11, 0x00, 0x00, 0x61, 0x04}},
        {"error-number page 1 of 1B5", 0x1B5, 2, 1, 1, 0,
         {0x01, 0x07, 0xC0, 0x02, 0x00, 0x01, 0x00, 0xB5, 0x11, 0x00, 0x00, 0x60, 0x04}},
        {"history record 1, page 0 of 1B1", 0x1B1, 8, 3, 0, 1,
         {0x01, 0x07, 0xC0, 0x08, 0x01, 0x00, 0x00, 0xB1, 0x31, 0x00, 0x00, 0x4E, 0x04}},
        {"initial-setting page 2 of 1D0", 0x1D0, 4, 2, 2, 0,
         {0x01, 0x07, 0xC0, 0x04, 0x00, 0x02, 0x00, 0xD0, 0x21, 0x00, 0x00, 0x30, 0x04}},
    };
    for (const RequestCase& c : cases) {
        CByteArray frame;
        EXPECT_EQ(can::FormatRequest(frame, c.recId, c.command, c.selector, c.page, c.record), 13) << c.name;
        EXPECT_EQ(ToBytes(frame), c.expected) << c.name;
    }
}

// Building record 0 and then setting byte 4 to 1 and renewing gives 0x4E. That matches the case
// built directly for record 1, so RenewChecksum recomputes from the current bytes.
TEST(CANRequestFrame, ChecksumFollowsAChangedByte) {
    CByteArray frame;
    can::FormatRequest(frame, 0x1B1, 8, 3, 0);
    frame[4] = 1;
    can::RenewChecksum(frame);
    EXPECT_EQ(frame[11], 0x4E);
}

// A page answer must match the request's identifier and page and carry a correct checksum.
// changedPage0 keeps the original checksum after one byte changed, so it is refused. A history
// answer must also carry the requested record in byte 4.
TEST(CANAnswerMatchers, PageHistoryAndIdentification) {
    CByteArray page0;
    can::FormatRequest(page0, 0x1B5, 2, 1, 0);
    CByteArray record2;
    can::FormatRequest(record2, 0x1B1, 8, 3, 1, 2);
    const CByteArray answerPage0 = ToArray({0x01, 0x01, 0xB5, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xB4, 0x04});
    const CByteArray answerPage1 = ToArray({0x01, 0x01, 0xB5, 0x01, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x4A, 0x04});
    const CByteArray otherId = ToArray({0x01, 0x01, 0xB6, 0x00, 0, 0, 0, 0, 0, 0, 0, 0xB7, 0x04});
    // Payload byte 1 changed on its way (11 read as 10): only the checksum tells.
    const CByteArray changedPage0 = ToArray({0x01, 0x01, 0xB5, 0x00, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xB4, 0x04});
    const CByteArray record2Page1 = ToArray({0x01, 0x01, 0xB1, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0xB3, 0x04});
    const CByteArray record3Page1 = ToArray({0x01, 0x01, 0xB1, 0x01, 0x03, 0, 0, 0, 0, 0, 0, 0xB2, 0x04});
    const CByteArray modelCode = ToArray({0x01, 0x07, 0xB0, 0x21, 0x03, 0x4A, 0x00, 0x07, 0x00, 0x00, 0x00, 0xD8, 0x04});
    const CByteArray shortFrame = ToArray({0x01, 0x01, 0xB5});

    EXPECT_TRUE(can::MatchPageAnswer(page0, answerPage0));
    EXPECT_FALSE(can::MatchPageAnswer(page0, answerPage1));
    EXPECT_FALSE(can::MatchPageAnswer(page0, otherId));
    EXPECT_FALSE(can::MatchPageAnswer(page0, shortFrame));
    EXPECT_FALSE(can::MatchPageAnswer(page0, changedPage0));
    EXPECT_TRUE(can::MatchHistoryAnswer(record2, record2Page1));
    EXPECT_FALSE(can::MatchHistoryAnswer(record2, record3Page1));
    // The identification matcher is given an empty request and still accepts the model-code
    // answer, so it judges the answer frame by itself.
    EXPECT_TRUE(can::MatchIdentificationAnswer(CByteArray(), modelCode));
    EXPECT_FALSE(can::MatchIdentificationAnswer(CByteArray(), answerPage0));
}

struct BitFieldCase {
    const char* name;
    can::SBitField field;
    Bytes payload;
    int expected;
};

// Worked example: "12 bits at byte 2, MSB_BIT 3" takes the low nibble of 0xAB, 0xB, followed by
// 0xCD, giving 0xBCD. With the sign taken, 0x800 from byte 3 gives -2048. A width of 16 starting
// at byte 0 gives 0x1234 whether MSB_BIT is 7 or 2.
TEST(CANBitField, DecodesTheFieldsOfTheModel) {
    const BitFieldCase cases[] = {
        {"16 bits at byte 0", {0, 7, 16, false}, {0x12, 0x34}, 0x1234},
        {"16 bits at byte 0 ignore MSB_BIT", {0, 2, 16, false}, {0x12, 0x34}, 0x1234},
        {"12 bits at byte 2, MSB_BIT 3", {2, 3, 12, false}, {0, 0, 0xAB, 0xCD}, 0xBCD},
        {"1 bit, MSB_BIT 5, set", {0, 5, 1, false}, {0x20}, 1},
        {"1 bit, MSB_BIT 5, others set", {0, 5, 1, false}, {0xDF}, 0},
        {"4-bit signed, MSB_BIT 7, 0xF", {0, 7, 4, true}, {0xF0}, -1},
        {"4-bit signed, MSB_BIT 7, 0x7", {0, 7, 4, true}, {0x70}, 7},
        {"4-bit unsigned, MSB_BIT 7, 0xF", {0, 7, 4, false}, {0xF0}, 15},
        {"12-bit signed, MSB_BIT 3, 0x800", {3, 3, 12, true}, {0, 0, 0, 0x08, 0x00}, -2048},
        {"8 bits at the last byte", {7, 0, 8, false}, {0, 0, 0, 0, 0, 0, 0, 0x9A}, 0x9A},
        {"3 bits, MSB_BIT 4", {1, 4, 3, false}, {0, 0x1C}, 7},
        {"32 bits", {4, 7, 32, false}, {0, 0, 0, 0, 0x00, 0x01, 0xE2, 0x40}, 123456},
        {"24 bits", {0, 7, 24, false}, {0x01, 0x02, 0x03}, 0x010203},
        {"signed zero stays zero", {0, 7, 8, true}, {0x00}, 0},
    };
    for (const BitFieldCase& c : cases) {
        const Bytes frame = Frame(c.payload);
        // The value is seeded with 12345, so a decode that reports success without writing the
        // value cannot pass unnoticed.
        int value = 12345;
        ASSERT_TRUE(can::DecodeBitField(frame.data(), static_cast<int>(frame.size()), c.field, value)) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }
}

// Each case lies outside the payload or has a width of 0 or above 32. The decode must return false
// and leave the value untouched.
TEST(CANBitField, RefusesFieldsOutsideThePayload) {
    const struct {
        const char* name;
        can::SBitField field;
    } cases[] = {
        {"byte 8", {8, 7, 8, false}},
        {"negative byte", {-1, 7, 8, false}},
        {"16 bits from byte 7", {7, 7, 16, false}},
        {"12 bits from byte 7, MSB_BIT 3", {7, 3, 12, false}},
        {"4 bits below bit 0", {0, 2, 4, false}},
        {"MSB_BIT 8", {0, 8, 1, false}},
        {"no bits", {0, 7, 0, false}},
        {"33 bits", {0, 7, 33, false}},
    };
    const Bytes frame = Frame({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    for (const auto& c : cases) {
        int value = 12345;
        EXPECT_FALSE(can::DecodeBitField(frame.data(), static_cast<int>(frame.size()), c.field, value)) << c.name;
        EXPECT_EQ(value, 12345) << c.name;
    }
    int value = 0;
    // A frame passed with only 12 of its 13 bytes is refused as well, even for a field inside the
    // payload.
    EXPECT_FALSE(can::DecodeBitField(frame.data(), 12, {0, 7, 8, false}, value)) << "short frame";
}

}  // namespace
