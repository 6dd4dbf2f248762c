// The serial-line ECU of the sample's SL200 scenario, request by request: every answer
// byte for byte as the line carries it (SOH, the request's command, sub-command and
// address again, the payload, the checksum characters, EOT).
#include <gtest/gtest.h>

#include <string>

#include "SimClient.h"
#include "sim/Scenario.h"
#include "sim/SerialLineEcu.h"

namespace {

using ecusim::Bytes;

const std::string kScenarioFile = std::string(KVTLL_SAMPLE_DIR) + "/sim/sl200.scenario";

using simtest::Frame;

const Bytes kRefusal{0x01, 0x15, 0x04};

struct Exchange {
    const char* what;
    Bytes request;
    Bytes answer;
};

void PrintTo(const Exchange& e, std::ostream* out) { *out << e.what; }

const std::string kZeros28(28, '0');

const Exchange kExchanges[] = {
    // The identification request carries the checksum "02" of C A 0 0 0 0.
    {"EcuInformation", Frame("CA000002"), Frame("CA00" "0121010101" + std::string(22, '0') + "01")},
    {"DtcCountIsTheNumberOfSetBits", Frame("BD0000" "06"), Frame("BD00" "03" "05")},
    // Group 30's byte at position 1, group 31's at position 3 of block 30.
    {"DtcBlockOfGroups30And31", Frame("CD3000" "04"), Frame("CD30" "0501" + kZeros28 + "00")},
    {"DtcByteAfterARefusal", Frame("BD3100" "04"), Frame("BD31" "01" + std::string(30, '0') + "05")},
    {"HistoryPointer", Frame("BH0100" "0B"), Frame("BH01" "02" "09")},
    {"HistoryRecord", Frame("CH5000" "0E"),
     Frame("CH50" "01" "0744" "88" "1F40" + std::string(20, '0') + "7B")},
    {"NamedCommandEchoesItsData", Frame("ZZE001" "74"), Frame("ZZE0" "01" "74")},
    {"UnknownBlockIsRefused", Frame("CQ9000" "1B"), kRefusal},
};

class SerialLineEcuTest : public ::testing::TestWithParam<Exchange> {};

TEST_P(SerialLineEcuTest, AnswersByteForByte) {
    ecusim::SerialLineEcu ecu(ecusim::LoadScenario(kScenarioFile));
    EXPECT_EQ(ecu.Answer(GetParam().request), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Sl200, SerialLineEcuTest, ::testing::ValuesIn(kExchanges),
                         [](const auto& test) { return std::string(test.param.what); });

TEST(SerialLineEcu, VersionOnePointOnePointerBlockListsTheSlotCodes) {
    ecusim::SerialLineEcu ecu(ecusim::LoadScenario(kScenarioFile));
    const Bytes answer = ecu.Answer(ecusim::SerialLineEcu::MakeRequest('C', 'H', "01", "00"));
    ASSERT_EQ(answer.size(), 40u);
    // Pointer "02", then the codes of records 50 to 53.
    EXPECT_EQ(std::string(answer.begin() + 5, answer.begin() + 15), "020103FF00");
}

TEST(SerialLineEcu, ChangedBlockTextShowsInTheNextAnswer) {
    ecusim::SerialLineEcu ecu(ecusim::LoadScenario(kScenarioFile));
    ecu.SetBlockText('P', "10", 1, "0FA0");
    const Bytes answer = ecu.Answer(ecusim::SerialLineEcu::MakeRequest('C', 'P', "10", "00"));
    ASSERT_EQ(answer.size(), 40u);
    EXPECT_EQ(std::string(answer.begin() + 5, answer.begin() + 13), "0FA07A8A");
}

}  // namespace
