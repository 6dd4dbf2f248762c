// Current DTCs of a serial-line ECU end to end: the list's count, the group blocks, the
// groups' own DTC bytes after a refused block, and the answers that must not pass for a
// count or a DTC byte.
#include <gtest/gtest.h>

#include "protocols/serialline/SerialDTCDataHandler.h"
#include "protocols/serialline/SerialDTCList.h"
#include "support/SerialHandlerSupport.h"

namespace serialtest {
namespace {

using ecusim::FaultKind;

const Bytes kCountRequest = Frame("BD000006");
const Bytes kBlock30Request = Frame("CD300004");
const Bytes kGroup30Request = Frame("BD300005");
const Bytes kGroup31Request = Frame("BD310004");

std::vector<CString> Codes(const CPtrArray& items) {
    std::vector<CString> codes;
    for (int i = 0; i < items.GetSize(); ++i) codes.push_back(static_cast<CSerialDTCItem*>(items[i])->m_strErrorCode);
    return codes;
}

// Group 30's byte "05" sets bits 1 and 3, group 31's "01" bit 1.
const std::vector<CString> kSampleCodes{u"01", u"03", u"04"};

class SerialDTCHandlerTest : public SerialHandlerTest {
protected:
    int ReadDTC(CPtrArray& items, Progress* progress = nullptr) {
        CSerialDTCDataHandler handler;
        if (progress) handler.SetProgressCallback(&RecordProgress, progress);
        return handler.ReadDTC(items);
    }
};

TEST_F(SerialDTCHandlerTest, DtcByte05SetsTheItemsOfBitPositions1And3) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    Progress progress;
    CPtrArray items;

    ASSERT_EQ(ReadDTC(items, &progress), 3);

    EXPECT_EQ(Codes(items), kSampleCodes);
    // One block serves both groups of key "30".
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kCountRequest, kBlock30Request}));
    EXPECT_EQ(progress, (Progress{{4, 2}, {4, 3}}));
    EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(SerialDTCHandlerTest, RefusedBlockFallsBackToEachGroupsOwnByte) {
    m_scenario.faults.push_back(FaultOn(FaultKind::Refuse, kBlock30Request));
    ASSERT_NO_FATAL_FAILURE(Connect());
    CPtrArray items;

    ASSERT_EQ(ReadDTC(items), 3);

    EXPECT_EQ(Codes(items), kSampleCodes);
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kCountRequest, kBlock30Request, kGroup30Request, kGroup31Request}));
    EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(SerialDTCHandlerTest, ListWithoutSetDtcsAsksForNoGroup) {
    for (ecusim::ScenarioItem& dtc : m_scenario.dtcs) dtc.attributes["byte"] = "00";
    ASSERT_NO_FATAL_FAILURE(Connect());
    CPtrArray items;

    EXPECT_EQ(ReadDTC(items), 0);

    EXPECT_EQ(Requests(), std::vector<Bytes>{kCountRequest});
    EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(SerialDTCHandlerTest, CountAnswerTooShortForTheCountReadsTheGroupsAllTheSame) {
    m_scenario.answers.push_back({ecusim::BytePattern(ecusim::ToHex(kCountRequest)), ecusim::ParseHex("01 'BD00' 04")});
    ASSERT_NO_FATAL_FAILURE(Connect());
    CPtrArray items;

    EXPECT_EQ(ReadDTC(items), 3);
    EXPECT_EQ(Codes(items), kSampleCodes);
}

TEST_F(SerialDTCHandlerTest, AnswerLeftOnTheLineIsNotTakenForTheNextRequest) {
    // A whole block frame (every DTC bit set) follows the count, as an answer that came after
    // its read window would: it is still on the line when the block is asked for.
    m_scenario.answers.push_back({ecusim::BytePattern(ecusim::ToHex(kCountRequest)),
                                  ecusim::ParseHex("01 'BD000305' 04 01 'CD30FFFF" + std::string(28, '0') + "00' 04")});
    ASSERT_NO_FATAL_FAILURE(Connect());
    CPtrArray items;

    ASSERT_EQ(ReadDTC(items), 3);

    EXPECT_EQ(Codes(items), kSampleCodes);
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kCountRequest, kBlock30Request}));
}

// Reads that end early: nothing is reported as found, and the error code says why.
struct FailedRead {
    const char* name;
    std::vector<ecusim::Fault> faults;
    std::vector<ecusim::ScriptedAnswer> answers;
    int errorCode;
    size_t requests;
};

void PrintTo(const FailedRead& c, std::ostream* out) { *out << c.name; }

class SerialDTCFailureTest : public SerialDTCHandlerTest, public ::testing::WithParamInterface<FailedRead> {};

TEST_P(SerialDTCFailureTest, EndsWithNothingFound) {
    for (const ecusim::Fault& fault : GetParam().faults) m_scenario.faults.push_back(fault);
    for (const ecusim::ScriptedAnswer& answer : GetParam().answers) m_scenario.answers.push_back(answer);
    ASSERT_NO_FATAL_FAILURE(Connect());
    CPtrArray items;

    EXPECT_EQ(ReadDTC(items), 0);

    EXPECT_EQ(items.GetSize(), 0);
    EXPECT_EQ(ErrorCode(), GetParam().errorCode);
    EXPECT_EQ(Requests().size(), GetParam().requests);
    // An unanswered request goes out five times in all.
    if (GetParam().errorCode == -1 && GetParam().faults.front().kind == FaultKind::NoAnswer) {
        EXPECT_EQ(Sent(Requests().back()), 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SerialDTCFailureTest,
    ::testing::Values(
        FailedRead{"CountRefused", {FaultOn(FaultKind::Refuse, kCountRequest)}, {}, 7, 1},
        FailedRead{"CountUnanswered", {FaultOn(FaultKind::NoAnswer, kCountRequest)}, {}, -1, 1},
        FailedRead{"BlockUnanswered", {FaultOn(FaultKind::NoAnswer, kBlock30Request)}, {}, -1, 2},
        // The group's own byte refused as well: a refusal, not a DTC byte.
        FailedRead{"FallbackRefused",
                   {FaultOn(FaultKind::Refuse, kBlock30Request), FaultOn(FaultKind::Refuse, kGroup30Request)},
                   {},
                   7,
                   3},
        // An answer that ends before bytes 5-6 holds no DTC byte.
        FailedRead{"FallbackTooShort",
                   {FaultOn(FaultKind::Refuse, kBlock30Request)},
                   {{ecusim::BytePattern(ecusim::ToHex(kGroup30Request)), ecusim::ParseHex("01 'BD30' '0' 04")}},
                   -1,
                   3}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace serialtest
