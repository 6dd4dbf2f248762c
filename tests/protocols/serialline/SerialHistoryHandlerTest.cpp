// Histories and freeze data of serial-line ECUs end to end: the pointer, the ring of record
// blocks read newest first, empty slots, the model numbers that must be refused, and the
// version-"1.1" layout whose pointer answer lists the code of every slot.
#include <gtest/gtest.h>

#include <memory>

#include "protocols/serialline/SerialDTCDataHandler.h"
#include "support/HistoryRecords.h"
#include "support/SerialHandlerSupport.h"

namespace serialtest {
namespace {

using ecusim::FaultKind;
using testsupport::Record;
using testsupport::TakeRecords;

const Bytes kPointerRequest = Frame("BH01000B");
const Bytes kRecord50 = Frame("CH50000E");
const Bytes kRecord51 = Frame("CH51000F");
const Bytes kRecord52 = Frame("CH52000C");
const Bytes kRecord53 = Frame("CH53000D");

// Engine speed, coolant and hours of the sample's records "01" and "03".
const Record kRecord01{u"01", {1860, 0x88, 8000}};
const Record kRecord03{u"03", {850, 0x64, 8050}};

// Each map value is a CUIntArray stored as a pointer. The unique_ptr takes it over and deletes it
// once its numbers are copied. RemoveAll then drops the keys, which would otherwise point at freed
// arrays. A std::map compares equal whatever order the codes were stored in.
std::map<CString, std::vector<UINT>> TakeFreezeData(CMapStringToPtr& map) {
    std::map<CString, std::vector<UINT>> out;
    for (const auto& [code, pValues] : map) {
        std::unique_ptr<CUIntArray> values(static_cast<CUIntArray*>(pValues));
        out[code] = std::vector<UINT>(values->begin(), values->end());
    }
    map.RemoveAll();
    return out;
}

class SerialHistoryTest : public SerialHandlerTest {
protected:
    // Sets the value attribute of every "Pointer" item in the scenario. Every test here calls it
    // before Connect.
    void SetPointer(int value) {
        for (ecusim::ScenarioItem& item : m_scenario.history)
            if (item.element == "Pointer") item.attributes["value"] = std::to_string(value);
    }
};

TEST_F(SerialHistoryTest, RingIsReadNewestFirstAndEmptySlotsGiveNoRecord) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    CSerialDTCDataHandler handler;
    Progress progress;
    handler.SetProgressCallback(&RecordProgress, &progress);
    CPtrArray records;

    // Four slots are read, but two are empty, so two records come back.
    ASSERT_EQ(handler.ReadHistory(records), 2);

    // Pointer 2: record 51, then 50, then the ring wraps to 53 ("00") and 52 ("FF").
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kPointerRequest, kRecord51, kRecord50, kRecord53, kRecord52}));
    EXPECT_EQ(TakeRecords(records), (std::vector<Record>{kRecord03, kRecord01}));
    // Four progress calls, each reporting {4, 1}.
    EXPECT_EQ(progress, Progress(4, {4, 1}));
    // 4 is the number of slots, not the 2 records found.
    EXPECT_EQ(handler.GetHistoryCount(), 4);
}

TEST_F(SerialHistoryTest, WithPointer1TheSecondRecordReadIsTheLastOfTheRing) {
    SetPointer(1);
    ASSERT_NO_FATAL_FAILURE(Connect());
    CPtrArray records;

    ASSERT_EQ(CSerialDTCDataHandler().ReadHistory(records), 2);

    // From pointer 1 the ring goes 50, then wraps to 53, 52 and 51. Record "01" therefore comes
    // first and "03" last.
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kPointerRequest, kRecord50, kRecord53, kRecord52, kRecord51}));
    EXPECT_EQ(TakeRecords(records), (std::vector<Record>{kRecord01, kRecord03}));
}

TEST_F(SerialHistoryTest, FreezeDataKeepsTheNewestRecordOfEachCode) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    CMapStringToPtr map;

    // Two codes, each mapped to the values of its newest record.
    EXPECT_EQ(CSerialDTCDataHandler().ReadFreezeData(map), 2);

    EXPECT_EQ(TakeFreezeData(map),
              (std::map<CString, std::vector<UINT>>{{kRecord01.first, kRecord01.second}, {kRecord03.first, kRecord03.second}}));
}

// Pointers and models that allow no read: -1, and no record block is asked for.
struct Refused {
    const char* name;
    int pointer;
    // From and to strings for SampleModelWith. An empty from keeps the sample model unchanged.
    std::pair<std::string, std::string> modelChange;
};

void PrintTo(const Refused& c, std::ostream* out) { *out << c.name; }

class SerialHistoryRefusedTest : public SerialHistoryTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(SerialHistoryRefusedTest, ReadsNoRecord) {
    SetPointer(GetParam().pointer);
    const auto& [from, to] = GetParam().modelChange;
    ASSERT_NO_FATAL_FAILURE(Connect(from.empty() ? kSampleModel : SampleModelWith(from, to)));
    CPtrArray records;

    // -1 once the pointer answer is judged, so no record block is asked for.
    EXPECT_EQ(CSerialDTCDataHandler().ReadHistory(records), -1);

    EXPECT_EQ(records.GetSize(), 0);
    EXPECT_EQ(Requests(), std::vector<Bytes>{kPointerRequest});
}

// Pointer 5 lies past the four slots the sample's history counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialHistoryRefusedTest,
    ::testing::Values(Refused{"PointerBeyondTheCount", 5, {}},
                      // 8 data bytes a record is less than one block.
                      Refused{"RecordSmallerThanABlock", 2, {"ParameterItemFields=\"16\"", "ParameterItemFields=\"8\""}},
                      // Four records of two blocks need eight blocks; the group names four.
                      Refused{"MoreBlocksThanTheGroupNames", 2,
                              {"ParameterItemFields=\"16\" DataNumberCount=\"4\"",
                               "ParameterItemFields=\"32\" DataNumberCount=\"0\""}}),
    [](const auto& test) { return std::string(test.param.name); });

// Pointer 0 on a ring: the ECU holds no record (after a clear, for instance). That is a
// good read of nothing, for the history and for the freeze data alike.
TEST_F(SerialHistoryTest, PointerZeroOnARingIsAnEmptyHistory) {
    SetPointer(0);
    ASSERT_NO_FATAL_FAILURE(Connect());
    CPtrArray records;
    CMapStringToPtr map;

    EXPECT_EQ(CSerialDTCDataHandler().ReadHistory(records), 0);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(CSerialDTCDataHandler().ReadFreezeData(map), 0);
    EXPECT_EQ(ErrorCode(), 0);

    EXPECT_EQ(records.GetSize(), 0);
    EXPECT_EQ(map.GetCount(), 0);
    // No record block is asked for.
    EXPECT_EQ(Requests(), std::vector<Bytes>{kPointerRequest});
}

TEST_F(SerialHistoryTest, WithoutARingPointerZeroReadsFromTheFirstRecord) {
    SetPointer(0);
    ASSERT_NO_FATAL_FAILURE(Connect(SampleModelWith("HistoryPointerExists=\"True\"", "HistoryPointerExists=\"False\"")));
    CPtrArray records;

    ASSERT_EQ(CSerialDTCDataHandler().ReadHistory(records), 2);

    // With no ring, pointer 0 reads the slots forward, 50 to 53, so "01" comes before "03".
    EXPECT_EQ(Requests(), (std::vector<Bytes>{kPointerRequest, kRecord50, kRecord51, kRecord52, kRecord53}));
    EXPECT_EQ(TakeRecords(records), (std::vector<Record>{kRecord01, kRecord03}));
}

struct ExchangeFailure {
    const char* name;
    ecusim::Fault fault;
    int errorCode;
    // Counts distinct requests: an unanswered request that went out five times counts once here.
    size_t requests;
};

void PrintTo(const ExchangeFailure& c, std::ostream* out) { *out << c.name; }

class SerialHistoryFailureTest : public SerialHistoryTest, public ::testing::WithParamInterface<ExchangeFailure> {};

TEST_P(SerialHistoryFailureTest, EndsTheReadAtOnce) {
    m_scenario.faults.push_back(GetParam().fault);
    ASSERT_NO_FATAL_FAILURE(Connect());
    CPtrArray records;

    // Any failed exchange gives 0 and hands out no record, even one read before the failure.
    EXPECT_EQ(CSerialDTCDataHandler().ReadHistory(records), 0);

    EXPECT_EQ(records.GetSize(), 0);
    EXPECT_EQ(ErrorCode(), GetParam().errorCode);
    EXPECT_EQ(Requests().size(), GetParam().requests);
    // An unanswered request goes out five times in all.
    if (GetParam().fault.kind == FaultKind::NoAnswer) {
        EXPECT_EQ(Sent(Requests().back()), 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialHistoryFailureTest,
    ::testing::Values(ExchangeFailure{"PointerRefused", FaultOn(FaultKind::Refuse, kPointerRequest), 7, 1},
                      ExchangeFailure{"PointerUnanswered", FaultOn(FaultKind::NoAnswer, kPointerRequest), -1, 1},
                      // Record 51 was read before 50 was refused: it is not handed out either.
                      ExchangeFailure{"RecordRefused", FaultOn(FaultKind::Refuse, kRecord50), 7, 3},
                      ExchangeFailure{"RecordUnanswered", FaultOn(FaultKind::NoAnswer, kRecord51), -1, 2}),
    [](const auto& test) { return std::string(test.param.name); });

// A model of format version "1.1": the pointer is asked with 'C' and its answer lists the
// code of each of the group's four slots; one block holds the newest record's values.
const char* const kVersion11Model = R"(<?xml version="1.0" encoding="utf-8"?>
<ModelDefinition>
  <Format Version="1.1"/>
  <DTCList Group="D">
    <DTCGroup DataNo="30">
      <Item ErrorCode="0105" Name="Coolant temperature sensor" BitPos="1"/>
    </DTCGroup>
  </DTCList>
  <HistoryList Count="4" Group="H" ItemsCount="4">
    <HistoryPointer DataNo="01"/>
    <ParameterList Group="H">
      <Parameter DataNo="60" Key="H_RPM" Name="Engine speed" Length="4" StartByte="1" RawData="DATA1*256+DATA2"/>
      <Parameter DataNo="60" Key="H_ECT" Name="Coolant temperature" Length="2" StartByte="5"/>
    </ParameterList>
    <HistoryGroup>
      <Item DataNo="70"/><Item DataNo="71"/><Item DataNo="72"/><Item DataNo="73"/>
    </HistoryGroup>
  </HistoryList>
</ModelDefinition>
)";

class SerialVersion11HistoryTest : public SerialHistoryTest {
protected:
    void SetUp() override {
        SerialHistoryTest::SetUp();
        // Replaces the sample history. Pointer 2, the codes of slots 70 to 73, and block 60 with
        // engine speed 02EE at position 1 and coolant 5A at position 5.
        m_scenario.history = {
            Item("Pointer", {{"list", "H"}, {"dataNo", "01"}, {"value", "2"}}),
            Item("Record", {{"list", "H"}, {"dataNo", "70"}, {"code", "05"}}),
            Item("Record", {{"list", "H"}, {"dataNo", "71"}, {"code", "03"}}),
            Item("Record", {{"list", "H"}, {"dataNo", "72"}, {"code", "21"}}),
            Item("Record", {{"list", "H"}, {"dataNo", "73"}, {"code", "07"}}),
            Item("Record", {{"list", "H"}, {"dataNo", "60"}},
                 {Item("Value", {{"position", "1"}, {"text", "02EE"}}), Item("Value", {{"position", "5"}, {"text", "5A"}})}),
        };
    }
};

TEST_F(SerialVersion11HistoryTest, SlotsFromThePointerDownWithOnlyTheNewestCarryingValues) {
    ASSERT_NO_FATAL_FAILURE(Connect(WriteModel("v11.xml", kVersion11Model)));
    CPtrArray records;

    // All four slots are returned. Slot 72, the third slot, which pointer 2 names, comes first
    // with code 21 and values 02EE read as 0x02*256+0xEE = 750 and 0x5A. Then 71 and 70 follow,
    // and the order wraps to 73, each with its code only.
    ASSERT_EQ(CSerialSnowblowerDTCDataHandler().ReadHistory(records), 4);

    // Only the pointer request (group 'C') and block 60 go out. Slot codes come from the pointer
    // answer, so slots 70 to 73 are never asked for.
    EXPECT_EQ(Requests(), (std::vector<Bytes>{Frame("CH01000A"), Frame("CH60000D")}));
    EXPECT_EQ(TakeRecords(records),
              (std::vector<Record>{{u"21", {750, 0x5A}}, {u"03", {}}, {u"05", {}}, {u"07", {}}}));
}

TEST_F(SerialVersion11HistoryTest, PointerZeroIsAnEmptyHistory) {
    // history[0] is the Pointer item set in SetUp.
    m_scenario.history[0].attributes["value"] = "0";
    ASSERT_NO_FATAL_FAILURE(Connect(WriteModel("v11.xml", kVersion11Model)));
    CPtrArray records;

    EXPECT_EQ(CSerialSnowblowerDTCDataHandler().ReadHistory(records), 0);

    EXPECT_EQ(records.GetSize(), 0);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(Requests(), std::vector<Bytes>{Frame("CH01000A")});
}

TEST_F(SerialVersion11HistoryTest, FreezeDataTakesTheNewestRecordOnly) {
    ASSERT_NO_FATAL_FAILURE(Connect(WriteModel("v11.xml", kVersion11Model)));
    CMapStringToPtr map;

    // The result is 4 slots, but the map keeps only the newest record, the one with values.
    EXPECT_EQ(CSerialSnowblowerDTCDataHandler().ReadFreezeData(map), 4);

    EXPECT_EQ(TakeFreezeData(map), (std::map<CString, std::vector<UINT>>{{u"21", {750, 0x5A}}}));
}

TEST_F(SerialVersion11HistoryTest, NothingIsParsedFromABlockThatDidNotCome) {
    m_scenario.faults.push_back(FaultOn(FaultKind::NoAnswer, Frame("CH60000D")));
    ASSERT_NO_FATAL_FAILURE(Connect(WriteModel("v11.xml", kVersion11Model)));
    CPtrArray records;

    // With block 60 silent after five sends, the read gives 0 records and error code -1.
    EXPECT_EQ(CSerialSnowblowerDTCDataHandler().ReadHistory(records), 0);
    EXPECT_EQ(records.GetSize(), 0);
    EXPECT_EQ(ErrorCode(), -1);
}

}  // namespace
}  // namespace serialtest
