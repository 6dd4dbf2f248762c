// The drive-recorder handler of the length-framed protocol end to end against the
// simulator's LF400 ECU.
#include <algorithm>
#include <memory>

#include "comm/FramedCommDevice.h"
#include "protocols/lengthframed/FramedDriveRecorderDataHandler.h"
#include "support/FramedTestSupport.h"

namespace framedtest {
namespace {

struct Snapshot {
    CString code;
    std::vector<UINT> values;
    int timeStamp;
    bool operator==(const Snapshot&) const = default;
};

std::vector<Snapshot> TakeSnapshots(CPtrArray& records) {
    std::vector<Snapshot> out;
    for (int i = 0; i < records.GetSize(); ++i) {
        std::unique_ptr<CDriveRecorderDataHandler::SDriveRecorderRecord> record(
            static_cast<CDriveRecorderDataHandler::SDriveRecorderRecord*>(records[i]));
        out.push_back({record->strCode, std::vector<UINT>(record->arrValues.begin(), record->arrValues.end()),
                       record->nTimeStamp});
    }
    records.RemoveAll();
    return out;
}

class FramedDriveRecorder : public FramedHandlerTest {
protected:
    CFramedDriveRecorderDataHandler m_handler;
};

TEST_F(FramedDriveRecorder, RecordsWithTheirTimeStamps) {
    EXPECT_EQ(m_handler.GetRecordCount(), 3);
    CPtrArray records;
    ASSERT_EQ(m_handler.ReadDriveRecorder(records), 3);
    EXPECT_EQ(TakeSnapshots(records), (std::vector<Snapshot>{{u"12-3", {0x0C80, 0x5A}, -10},
                                                             {u"12-3", {0x1900, 0x78}, -5},
                                                             {u"12-3", {0x2580, 0x8C}, 0}}));
    EXPECT_EQ(Requests(), (std::vector<Bytes>{{0x70, 0x05, 0x19, 0x01, 0x71},
                                              {0x70, 0x05, 0x19, 0x02, 0x70},
                                              {0x70, 0x05, 0x19, 0x11, 0x61},
                                              {0x70, 0x05, 0x19, 0x12, 0x60},
                                              {0x70, 0x05, 0x19, 0x21, 0x51},
                                              {0x70, 0x05, 0x19, 0x22, 0x50}}));
    EXPECT_EQ(ErrorCode(), 0);
}

// The third record's speed always comes back with a checksum that does not hold: changed
// on its way, it counts as no answer, so the device makes its attempts and the read fails
// with nothing taken.
TEST_F(FramedDriveRecorder, AnAnswerThatNeverAddsUpFailsTheRead) {
    ecusim::Scenario scenario = SampleScenario();
    scenario.answers.push_back({ecusim::BytePattern("70 05 19 21"), ecusim::ParseHex("00 07 19 21 0C 03 00")});
    Reconnect(scenario);
    CPtrArray records;
    EXPECT_EQ(m_handler.ReadDriveRecorder(records), -1);
    EXPECT_EQ(records.GetSize(), 0);
    EXPECT_EQ(ErrorCode(), -1);
    const std::vector<Bytes> requests = Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Bytes{0x70, 0x05, 0x19, 0x21, 0x51}),
              CFramedCommDevice::EXCHANGE_ATTEMPTS);
    EXPECT_EQ(requests.back(), (Bytes{0x70, 0x05, 0x19, 0x21, 0x51}));   // nothing asked after it
}

// A refusal (00 00) is the ECU's answer: the record is not asked again, and the read
// fails as refused, not as unanswered.
TEST_F(FramedDriveRecorder, ARefusedRecordIsAskedOnceAndFailsAsRefused) {
    m_sim->AddFault(FaultOn(ecusim::FaultKind::Refuse, "70 05 19 21", 0));
    CPtrArray records;
    EXPECT_EQ(m_handler.ReadDriveRecorder(records), -1);
    EXPECT_EQ(records.GetSize(), 0);
    EXPECT_EQ(ErrorCode(), 7);
    const std::vector<Bytes> requests = Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Bytes{0x70, 0x05, 0x19, 0x21, 0x51}), 1);
    EXPECT_EQ(requests.back(), (Bytes{0x70, 0x05, 0x19, 0x21, 0x51}));   // nothing asked after it
}

TEST_F(FramedDriveRecorder, ARecordThatCannotBeReadFailsTheWhole) {
    m_sim->AddFault(FaultOn(ecusim::FaultKind::NoAnswer, "70 05 19 12", 0));
    KeepLibraryWindows();
    CPtrArray records;
    EXPECT_EQ(m_handler.ReadDriveRecorder(records), -1);
    EXPECT_EQ(records.GetSize(), 0);
    EXPECT_EQ(ErrorCode(), -1);
}

TEST_F(FramedDriveRecorder, NameMapOfTheDTCLists) {
    CMapStringToString names;
    EXPECT_EQ(m_handler.FillDTCNameMap(names), 5);
}

}  // namespace
}  // namespace framedtest
