// The message rules of the length-framed protocol: the checksum and the answer checks.
#include <gtest/gtest.h>

#include <vector>

#include "protocols/lengthframed/FramedMessage.h"

namespace {

using Bytes = std::vector<BYTE>;

CByteArray Array(const Bytes& bytes) {
    CByteArray array;
    for (BYTE b : bytes) array.Add(b);
    return array;
}

TEST(FramedMessage, ChecksumMakesTheMessageAddUpToZero) {
    // 0x70 + 0x05 + 0x71 + 0x00 + 0x1A = 0x100.
    const Bytes identification{0x70, 0x05, 0x71, 0x00, 0x00};
    EXPECT_EQ(framed::Checksum(identification.data(), 5), 0x1A);
    const Bytes answer{0x00, 0x0B, 0x71, 0x00, 0x02, 0x40, 0x02, 0x01, 0x02, 0x03, 0x00};
    EXPECT_EQ(framed::Checksum(answer.data(), 11), 0x3A);
    // A sum that is already 0 needs 0.
    const Bytes zero{0x70, 0x90, 0x00, 0x00};
    EXPECT_EQ(framed::Checksum(zero.data(), 4), 0x00);
    // Shorter than address, length, command and checksum: refused.
    EXPECT_EQ(framed::Checksum(identification.data(), 3), -1);
    EXPECT_EQ(framed::Checksum(nullptr, 5), -1);
}

TEST(FramedMessage, RequestsCarryTheirChecksum) {
    CByteArray request;
    ASSERT_EQ(framed::FormatRequest(request, 0x71, 0x00), 5);
    EXPECT_EQ(Bytes(request.begin(), request.end()), (Bytes{0x70, 0x05, 0x71, 0x00, 0x1A}));
    ASSERT_EQ(framed::FormatValueRequest(request, 0x30, 0x01, 0x02), 6);
    EXPECT_EQ(Bytes(request.begin(), request.end()), (Bytes{0x70, 0x06, 0x30, 0x01, 0x02, 0x57}));
}

TEST(FramedMessage, AnswerChecks) {
    const CByteArray request = Array({0x70, 0x05, 0x13, 0x01, 0x77});
    const Bytes good{0x00, 0x0C, 0x13, 0x01, 0x01, 0x0C, 0x03, 0x29, 0x00, 0x0F, 0x01, 0x97};
    struct Case {
        const char* what;
        Bytes answer;
        bool command;     // passes the check of the command echo
        bool parameter;   // passes the check that also wants the parameter echoed
    };
    const auto changed = [&](size_t at, BYTE value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    const Case cases[] = {
        {"whole answer", good, true, true},
        {"address byte not 0", changed(0, 0x70), false, false},
        {"other command", changed(2, 0x14), false, false},
        {"checksum off by one", changed(11, 0x98), false, false},
        {"data byte changed", changed(5, 0x0D), false, false},
        {"cut to 11 bytes", Bytes(good.begin(), good.begin() + 11), false, false},
        {"three bytes", {0x00, 0x03, 0x13}, false, false},
        {"nothing", {}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(framed::CheckAnswer(request, c.answer.data(), static_cast<int>(c.answer.size())), c.command) << c.what;
        EXPECT_EQ(framed::CheckAnswer(request, c.answer.data(), static_cast<int>(c.answer.size()),
                                      framed::Echo::CommandAndParameter),
                  c.parameter)
            << c.what;
    }
    // Byte 3 as data: only the variant that wants the echo rejects it. 00 05 18 01 E2
    // answers the clear request 70 05 18 01 (busy) and 70 05 18 02 alike.
    const CByteArray clear = Array({0x70, 0x05, 0x18, 0x02, 0x71});
    const Bytes busy{0x00, 0x05, 0x18, 0x01, 0xE2};
    EXPECT_TRUE(framed::CheckAnswer(clear, busy.data(), 5));
    EXPECT_FALSE(framed::CheckAnswer(clear, busy.data(), 5, framed::Echo::CommandAndParameter));
}

}  // namespace
