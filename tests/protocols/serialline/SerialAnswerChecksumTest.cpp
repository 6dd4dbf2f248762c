// Answers changed on their way, end to end: an ECU whose identification answer ends with
// the checksum characters of its bytes has every later answer checked for them, so an
// answer with a byte changed (which only the checksum tells) is dropped and the request
// sent again, within the device's attempts; an ECU whose answers carry no checksum is read
// as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/DeviceInfo.h"
#include "model/KVTDataGroup.h"
#include "model/KVTDataList.h"
#include "protocols/serialline/SerialDataListDataHandler.h"
#include "protocols/serialline/SerialIdentificationReader.h"
#include "support/SerialHandlerSupport.h"
#include "support/TableValues.h"

namespace serialtest {
namespace {

using ecusim::FaultKind;

// 'C' ^ 'A' ^ '0' ^ '0' ^ '0' ^ '0' = 0x02.
const Bytes kInformationRequest{0x01, 0x43, 0x41, 0x30, 0x30, 0x30, 0x30, 0x30, 0x32, 0x04};
// 'C' ^ 'P' ^ '1' ^ '0' ^ '0' ^ '0' = 0x12.
const Bytes kBlockP10{0x01, 0x43, 0x50, 0x31, 0x30, 0x30, 0x30, 0x31, 0x32, 0x04};
// The information block: category 01, model 21 01, type 01 01; its checksum characters "01".
const std::string kInformationPayload = "0121010101" + std::string(22, '0');
// Block P10 of the sample ECU and the raw values of the engine table read from it (engine
// speed 0334: 820 rpm); its checksum characters "1A".
const std::vector<int> kEngineRaw{820, 0x7A, 0x33, 2};
const std::string kP10Payload = "03347A8A330102000000000000000000";
const char* const kDropNote = "Answer with a wrong checksum dropped";
// The first payload character: engine speed 0334 read as 1334 (4916 rpm).
constexpr int kSpeedCharacter = 5;
// The device's attempts at one request.
constexpr size_t kAttempts = 5;

// A byte of the answer to request changed by one bit, count times (0: every time).
ecusim::Fault Changed(const Bytes& request, int at, int count) {
    ecusim::Fault fault = FaultOn(FaultKind::Corrupt, request, count);
    fault.corruptAt = at;
    fault.mask = 0x01;
    return fault;
}

class SerialAnswerChecksumTest : public SerialHandlerTest {
protected:
    // The start-up's identification, which tells whether the ECU sets the checksum.
    void Identify() {
        CDeviceInfo info;
        ASSERT_EQ(CSerialIdentificationReader().ReadDeviceInfo(info), 1);
        ASSERT_EQ(info.GetModelCodeUpper(), 0x21u);
    }
    CKVTDataGroup* Engine() { return static_cast<CKVTDataGroup*>(m_pModel->GetDataList()->GetChildAt(0)); }
    bool Logged(const std::string& text) const {
        return commtest::ReadFile(m_base.LogFile()).find(text) != std::string::npos;
    }
};

TEST_F(SerialAnswerChecksumTest, ChangedAnswerIsAskedForAgain) {
    m_scenario.faults.push_back(Changed(kBlockP10, kSpeedCharacter, 1));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Identify());
    TableValues engine(Engine());

    ASSERT_EQ(CSerialDataListDataHandler().ReadTable(Engine(), engine.Array(), 0), 1);

    EXPECT_EQ(engine.Raw(), kEngineRaw);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(Sent(kBlockP10), 2u);
    EXPECT_TRUE(Logged(kDropNote));
}

TEST_F(SerialAnswerChecksumTest, AnswerChangedEveryTimeFailsTheReadWithNothingTaken) {
    m_scenario.faults.push_back(Changed(kBlockP10, kSpeedCharacter, 0));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Identify());
    TableValues engine(Engine());
    CSerialDataListDataHandler handler;

    EXPECT_EQ(handler.ReadTable(Engine(), engine.Array(), 0), 0);

    EXPECT_EQ(ErrorCode(), -1);
    EXPECT_EQ(handler.GetUnreadRows().size(), 4u);
    EXPECT_EQ(engine.Raw(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Sent(kBlockP10), kAttempts);
}

// The model code's upper byte "21" read as "31" would name another ECU.
TEST_F(SerialAnswerChecksumTest, ChangedIdentificationAnswerIsAskedForOnceMore) {
    m_scenario.faults.push_back(Changed(kInformationRequest, 7, 1));
    ASSERT_NO_FATAL_FAILURE(Connect());

    ASSERT_NO_FATAL_FAILURE(Identify());

    EXPECT_EQ(Sent(kInformationRequest), 2u);
}

// An ECU that leaves "00" where the checksum characters go ("01" and "1A" would be right):
// its identification is asked for once more, then its answers are taken as they come.
TEST_F(SerialAnswerChecksumTest, EcuWithoutChecksumsIsReadAsBefore) {
    m_scenario.answers.push_back({ecusim::BytePattern(ecusim::ToHex(kInformationRequest)),
                                  Frame("CA00" + kInformationPayload + "00")});
    m_scenario.answers.push_back({ecusim::BytePattern(ecusim::ToHex(kBlockP10)), Frame("CP10" + kP10Payload + "00")});
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Identify());
    EXPECT_EQ(Sent(kInformationRequest), 2u);
    TableValues engine(Engine());

    ASSERT_EQ(CSerialDataListDataHandler().ReadTable(Engine(), engine.Array(), 0), 1);

    EXPECT_EQ(engine.Raw(), kEngineRaw);
    EXPECT_EQ(Sent(kBlockP10), 1u);
    EXPECT_FALSE(Logged(kDropNote));
}

}  // namespace
}  // namespace serialtest
