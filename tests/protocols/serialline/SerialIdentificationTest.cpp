// The serial-line identification end to end: the literal request C A 00 00 with its
// checksum "02", the codes of the ECU information block, and the answers that must not
// pass for codes.
#include <gtest/gtest.h>

#include "core/DeviceInfo.h"
#include "protocols/serialline/SerialIdentificationReader.h"
#include "support/SerialHandlerSupport.h"

namespace serialtest {
namespace {

using ecusim::FaultKind;

// 'C' ^ 'A' ^ '0' ^ '0' ^ '0' ^ '0' = 0x02.
const Bytes kInformationRequest{0x01, 0x43, 0x41, 0x30, 0x30, 0x30, 0x30, 0x30, 0x32, 0x04};

// Each test edits m_scenario before it calls Connect, so the faults and answers it adds are in
// place when the connection starts.
class SerialIdentificationTest : public SerialHandlerTest {};

TEST_F(SerialIdentificationTest, ReadsTheCodesOfTheInformationBlock) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    CDeviceInfo info;
    // Preset to 7 so that the last check shows the read writes the data version itself: after the
    // answer it is 0, not 7.
    info.SetDataVersionCode(7);

    ASSERT_EQ(CSerialIdentificationReader().ReadDeviceInfo(info), 1);

    // Only one request was sent: the answer came on the first attempt and nothing was repeated.
    EXPECT_EQ(Requests(), std::vector<Bytes>{kInformationRequest});
    EXPECT_EQ(info.GetCategoryCode(), 0x01u);
    EXPECT_EQ(info.GetModelCodeUpper(), 0x21u);
    EXPECT_EQ(info.GetModelCodeLower(), 0x01u);
    EXPECT_EQ(info.GetTypeCodeUpper(), 0x01u);
    EXPECT_EQ(info.GetTypeCodeLower(), 0x01u);
    EXPECT_EQ(info.GetDataVersionCode(), 0u);
}

TEST_F(SerialIdentificationTest, StrayEotAndSohBeforeTheAnswerAreRealigned) {
    // The fault puts a lone EOT (0x04) in front of the answer to the information request, so the
    // reader has to drop it and start the answer at the SOH (0x01) that follows.
    ecusim::Fault stray = FaultOn(FaultKind::Garbage, kInformationRequest, 1);
    stray.garbage = {0x04};   // EOT, then the answer's own SOH
    m_scenario.faults.push_back(stray);
    ASSERT_NO_FATAL_FAILURE(Connect());
    CDeviceInfo info;

    ASSERT_EQ(CSerialIdentificationReader().ReadDeviceInfo(info), 1);

    // Realigning on the SOH costs no second request.
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(info.GetModelCodeUpper(), 0x21u);
}

// Answers that carry no codes: the read fails and the manager's error code tells why.
struct BadAnswer {
    const char* name;
    ecusim::Fault fault;
    // The value ErrorCode() must hold after the failed read.
    int errorCode;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const BadAnswer& c, std::ostream* out) { *out << c.name; }

class SerialIdentificationFailureTest : public SerialHandlerTest, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(SerialIdentificationFailureTest, GivesNoCodes) {
    m_scenario.faults.push_back(GetParam().fault);
    ASSERT_NO_FATAL_FAILURE(Connect());
    CDeviceInfo info;

    EXPECT_EQ(CSerialIdentificationReader().ReadDeviceInfo(info), 0);

    EXPECT_EQ(ErrorCode(), GetParam().errorCode);
    // A failed read writes no code, so the model code keeps its initial 0.
    EXPECT_EQ(info.GetModelCodeUpper(), 0u);
}

// The refusal leaves error code 7 and the silence leaves -1, and each case's name becomes the
// suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Answers, SerialIdentificationFailureTest,
    ::testing::Values(BadAnswer{"Refusal", FaultOn(FaultKind::Refuse, kInformationRequest), 7},
                      BadAnswer{"Silence", FaultOn(FaultKind::NoAnswer, kInformationRequest), -1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SerialIdentificationTest, ShortOrNonHexadecimalAnswersGiveNoCodes) {
    // The good answer carries ten code characters, 0121010101. The first reply has only four of
    // them, and the second has 'ZZ' where a hex digit must stand.
    for (const std::string& reply : {std::string("01 'CA00' '0121' '00' 04"), std::string("01 'CA00' '01ZZ010101' '00' 04")}) {
        SCOPED_TRACE(reply);
        // Each pass starts again from the sample scenario, so only this pass's reply answers the
        // request.
        m_scenario = ecusim::LoadScenario(kSampleScenario);
        m_scenario.answers.push_back({ecusim::BytePattern(ecusim::ToHex(kInformationRequest)), ecusim::ParseHex(reply)});
        ASSERT_NO_FATAL_FAILURE(Connect());
        CDeviceInfo info;
        EXPECT_EQ(CSerialIdentificationReader().ReadDeviceInfo(info), 0);
        // The connection is torn down by hand because the next pass connects again within the same
        // test.
        TearDown();
        m_pModel = nullptr;
    }
}

}  // namespace
}  // namespace serialtest
