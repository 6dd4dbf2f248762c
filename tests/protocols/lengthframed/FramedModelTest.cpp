// The node classes of length-framed models, read from the sample LF400 model and from
// small models of the tests: attributes, requests, and the bounds of value decoding.
#include <gtest/gtest.h>

#include <vector>

#include "support/FramedModel.h"
#include "model/KVTDataGroup.h"
#include "support/CANModelSupport.h"
#include "protocols/lengthframed/FramedDTCList.h"
#include "protocols/lengthframed/FramedDataList.h"
#include "protocols/lengthframed/FramedDataTestList.h"
#include "protocols/lengthframed/FramedHistoryList.h"
#include "protocols/lengthframed/FramedParameterItem.h"

namespace framedtest {
namespace {

using Bytes = std::vector<BYTE>;

// Formats the node's request into a fresh array. A length of 0 or less means there is nothing to
// send, and it comes back as an empty vector, so a test can compare it with Bytes().
Bytes Request(CKVTDataNode& node) {
    CByteArray command;
    const int length = node.FormatCommand(command);
    return length > 0 ? Bytes(command.begin(), command.end()) : Bytes();
}

// Looks up a parameter by key in the model's parameter list. The dynamic_cast gives null both for
// a missing key and for an item of another class, so callers assert non-null before they use the
// result.
CFramedParameterItem* Parameter(CModelParameter* model, const char16_t* key) {
    return dynamic_cast<CFramedParameterItem*>(model->GetParamList()->FindItem(key));
}

// Each test gets its own model, built with no arguments, unlike the bounds tests, which load a
// temporary model file.
class FramedModelTest : public ::testing::Test {
protected:
    FramedModel m_model;
};

// The items take their command code from the list (0x21). A SubParam with an empty Bit attribute
// covers the whole byte, while LF_KILL's single entry is bit 2 of the byte at position 3.
TEST_F(FramedModelTest, ParametersKnowTheirIdentifierAndByteEntries) {
    auto* list = dynamic_cast<CFramedParameterList*>(m_model->GetParamList());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCommandCode(), 0x21);
    CFramedParameterItem* rpm = Parameter(m_model.get(), u"LF_RPM");
    ASSERT_NE(rpm, nullptr);
    EXPECT_EQ(rpm->m_byPpid, 0x0C);
    EXPECT_EQ(rpm->GetCommandCode(), 0x21);
    EXPECT_EQ(rpm->m_strLowerLimit, u"0");
    EXPECT_EQ(rpm->m_strUpperLimit, u"6500");
    EXPECT_EQ(rpm->m_strKeyCopy, u"LF_RPM");
    ASSERT_EQ(rpm->GetSubParamCount(), 2);
    EXPECT_EQ(rpm->GetSubParam(1)->m_byPsn, 1);
    EXPECT_EQ(rpm->GetSubParam(0)->m_nBit, CFramedSubParam::WHOLE_BYTE);   // Bit=""
    EXPECT_EQ(rpm->GetSubParam(0)->m_strSymbol, u"NE_H");
    const CFramedSubParam* kill = Parameter(m_model.get(), u"LF_KILL")->GetSubParam(0);
    EXPECT_EQ(kill->m_byPsn, 3);
    EXPECT_EQ(kill->m_nBit, 2);
    EXPECT_EQ(kill->m_strBitSymbol, u"KILL");
}

TEST_F(FramedModelTest, DataRowsAskWithTheListsCommandAndTheirPPID) {
    auto* table = dynamic_cast<CKVTDataGroup*>(m_model->GetDataList()->GetChildAt(0));
    ASSERT_NE(table, nullptr);
    auto* rpm = dynamic_cast<CFramedDataItem*>(table->GetChildAt(0));
    ASSERT_NE(rpm, nullptr);
    // Address 70, length 05, the list's command 21 and the row's PPID 0C sum to 0xA2, so the
    // checksum is 0x100 - 0xA2 = 0x5E.
    EXPECT_EQ(Request(*rpm), (Bytes{0x70, 0x05, 0x21, 0x0C, 0x5E}));
    CPtrArray rows;
    m_model->GetDataList()->ReadDataList(rows);
    EXPECT_EQ(rows.GetSize(), 6);   // the memory flag of level 2 is hidden in the standard mode
}

TEST_F(FramedModelTest, DTCListsByType) {
    ASSERT_EQ(m_model->GetDTCList()->GetSize(), 2);
    auto* persistent = static_cast<CFramedDTCList*>(m_model->GetDTCList()->GetAt(0));
    EXPECT_TRUE(persistent->IsPersistent());
    EXPECT_EQ(persistent->GetCommandCode(), 0x13);
    CFramedDTCGroup* group = persistent->GetFirstGroup();
    ASSERT_NE(group, nullptr);
    // Each row pairs the two code bytes with the error code FindItem should find. Rows with a null
    // code check that pairs absent from the group, including 00 00, give no item.
    const struct {
        BYTE first, second;
        const char16_t* code;   // null: none
    } cases[] = {{12, 3, u"12-3"}, {41, 0, u"41-0"}, {12, 30, nullptr}, {1, 23, nullptr}, {0, 0, nullptr}};
    for (const auto& c : cases) {
        CFramedDTCItem* item = group->FindItem(c.first, c.second);
        if (!c.code) {
            EXPECT_EQ(item, nullptr) << int(c.first) << "-" << int(c.second);
        } else {
            ASSERT_NE(item, nullptr) << int(c.first) << "-" << int(c.second);
            EXPECT_EQ(item->m_strErrorCode, CString(c.code));
        }
    }

    // The second list reads with command 0x14. Its group asks one PPID (0x31), and each item
    // stands for one bit position of that answer, with read and write flags.
    auto* volatileList = static_cast<CFramedDTCList*>(m_model->GetDTCList()->GetAt(1));
    EXPECT_FALSE(volatileList->IsPersistent());
    EXPECT_EQ(volatileList->GetCommandCode(), 0x14);
    auto* volatileGroup = dynamic_cast<CFramedVolatileDTCGroup*>(volatileList->GetChildAt(0));
    ASSERT_NE(volatileGroup, nullptr);
    EXPECT_EQ(volatileGroup->m_byPpid, 0x31);
    EXPECT_EQ(volatileGroup->m_strSymbol, u"ERR");
    auto* charging = dynamic_cast<CFramedVolatileDTCItem*>(volatileGroup->GetChildAt(1));
    ASSERT_NE(charging, nullptr);
    EXPECT_EQ(charging->m_nBitPos, 2);
    EXPECT_EQ(charging->m_bRead, 1);
    EXPECT_EQ(charging->m_bWrite, 0);
    EXPECT_EQ(charging->m_strBitSymbol, u"CHG");
}

TEST_F(FramedModelTest, HistoryListCarriesRecordsHistoryDTCAndClearCommands) {
    auto* history = dynamic_cast<CFramedHistoryList*>(m_model->GetHistoryList());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->GetCommandCode(), 0x15);
    EXPECT_EQ(history->GetCount(), 2);
    CPtrArray groups;
    history->GetGroups(groups);
    ASSERT_EQ(groups.GetSize(), 2);
    const auto* second = static_cast<CFramedHistoryGroup*>(groups[1]);
    EXPECT_EQ(second->GetTimeStamp(), 1);
    ASSERT_NE(second->GetItem(1), nullptr);
    EXPECT_EQ(second->GetItem(1)->GetPpid(), 0x12);
    EXPECT_EQ(second->GetItem(1)->GetParameterItem()->m_strKey, u"LF_H_ECT");
    ASSERT_NE(history->GetHistoryDTC(), nullptr);
    EXPECT_EQ(history->GetHistoryDTC()->m_byCommandCode, 0x17);
    CFramedClearCommandList* clear = history->GetClearCommandList();
    ASSERT_NE(clear, nullptr);
    // The clear commands are formatted like any request: 70+05+18+01 = 0x8E gives checksum 0x72,
    // and parameter 02 gives 0x71.
    EXPECT_EQ(Request(*clear->GetCommand(0)), (Bytes{0x70, 0x05, 0x18, 0x01, 0x72}));
    EXPECT_EQ(Request(*clear->GetCommand(1)), (Bytes{0x70, 0x05, 0x18, 0x02, 0x71}));

    // The drive-recorder list is built as the same history-list class, with its own command 0x19
    // and three groups.
    auto* recorder = dynamic_cast<CFramedHistoryList*>(m_model->GetDriveRecorderList());
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->GetCommandCode(), 0x19);
    groups.RemoveAll();
    recorder->GetGroups(groups);
    EXPECT_EQ(groups.GetSize(), 3);
}

TEST_F(FramedModelTest, TestItemsAskWithServiceCodeIdentifierAndMethodValue) {
    CKVTDataTestList* tests = m_model->GetFunctionalTestDataTestList();
    ASSERT_NE(tests, nullptr);
    auto* group = dynamic_cast<CFramedTestGroup*>(tests->GetChildAt(0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->m_byServiceCode, 0x30);
    auto* injector = dynamic_cast<CFramedTestItem*>(group->GetChildAt(0));
    ASSERT_NE(injector, nullptr);
    injector->SetCurrentMethod(2);
    // Method 2 becomes the value byte: 70+06+30+01+02 = 0xA9, checksum 0x57.
    EXPECT_EQ(Request(*injector), (Bytes{0x70, 0x06, 0x30, 0x01, 0x02, 0x57}));
    // No method 3 among two: nothing to send.
    injector->SetCurrentMethod(3);
    // With no such method, FormatCommand returns 0 or less, so Request gives the empty vector.
    EXPECT_EQ(Request(*injector), Bytes());
}

// Models of the tests.
const char* const kBoundsModel = R"(
  <General>
    <ParameterList CC="21">
      <Parameter Key="TWO" PPID="01"><SubParam PSN="00"/><SubParam PSN="01"/></Parameter>
      <Parameter Key="FOUR" PPID="01"><SubParam PSN="00"/><SubParam PSN="01"/><SubParam PSN="02"/><SubParam PSN="03"/></Parameter>
      <Parameter Key="FIVE" PPID="01"><SubParam PSN="00"/><SubParam PSN="01"/><SubParam PSN="02"/><SubParam PSN="03"/><SubParam PSN="00"/></Parameter>
      <Parameter Key="BIT7" PPID="01"><SubParam PSN="01" Bit="7"/></Parameter>
      <Parameter Key="BIT8" PPID="01"><SubParam PSN="01" Bit="8"/></Parameter>
      <Parameter Key="PAST" PPID="01"><SubParam PSN="04"/></Parameter>
      <Parameter Key="NONE" PPID="01"/>
    </ParameterList>
  </General>
  <DTCList Type="Other" CC="13"><DTCGroup><DTCItem ErrorCode="1-1"/></DTCGroup></DTCList>
  <HistoryList CC="15">
    <ParameterList CC="16"><Parameter Key="H" PPID="05"><SubParam PSN="00"/></Parameter></ParameterList>
    <historygroup><item PPID="01" Key="H"/><Item PPID="02" Key="MISSING"/></historygroup>
  </HistoryList>
)";

// Decodes values from the model of the tests. The data bytes follow address, length, command and
// PPID, so PSN 0 to 3 are 12 34 56 F8, and the final byte is the checksum. Entries are joined high
// byte first: TWO gives 0x1234 and FOUR gives 0x123456F8. FIVE needs 40 bits and fails. BIT7 reads
// bit 7 of 0x34, which is 0. BIT8 names no bit of a byte. PAST's PSN 4 lands on the checksum, and
// NONE has no entries.
TEST(FramedModelBounds, ValuesDecodeOnlyWithinTheAnswerAnd32Bits) {
    cantest::TempModelFile file(kBoundsModel);
    FramedModel model(file.Path());
    // 00 09 21 01 | data 12 34 56 F8 | checksum
    const Bytes answer{0x00, 0x09, 0x21, 0x01, 0x12, 0x34, 0x56, 0xF8, 0x00};
    const struct {
        const char16_t* key;
        bool decodes;
        DWORD value;
    } cases[] = {
        {u"TWO", true, 0x1234},     {u"FOUR", true, 0x123456F8}, {u"FIVE", false, 0}, {u"BIT7", true, 0},
        {u"BIT8", false, 0},        {u"PAST", false, 0},          {u"NONE", false, 0},
    };
    for (const auto& c : cases) {
        CFramedParameterItem* item = Parameter(model.get(), c.key);
        ASSERT_NE(item, nullptr) << CString(c.key).ToUtf8();
        // 0xDEAD marks an untouched value. It is checked only when decoding succeeds, so what a
        // failed decode leaves behind is not asserted.
        DWORD value = 0xDEAD;
        EXPECT_EQ(item->DecodeValue(answer.data(), static_cast<int>(answer.size()), value), c.decodes)
            << CString(c.key).ToUtf8();
        if (c.decodes) {
            EXPECT_EQ(value, c.value) << CString(c.key).ToUtf8();
        }
    }
    // The checksum is no data byte: index 3 is the last one of these four.
    const Bytes shorter{0x00, 0x08, 0x21, 0x01, 0x12, 0x34, 0x56, 0x00};
    DWORD value = 0;
    EXPECT_FALSE(Parameter(model.get(), u"FOUR")->DecodeValue(shorter.data(), 8, value));
}

// A DTC list of type "Other" is not kept, so the model has no DTC lists. The history item keyed
// "MISSING" names no parameter of the history list and is dropped. The item kept reports the
// group's PPID 01, not the 05 of its parameter H.
TEST(FramedModelBounds, UnknownDTCListTypesAndUnresolvedHistoryKeysAreDropped) {
    cantest::TempModelFile file(kBoundsModel);
    FramedModel model(file.Path());
    EXPECT_EQ(model->GetDTCList()->GetSize(), 0);
    auto* history = dynamic_cast<CFramedHistoryList*>(model->GetHistoryList());
    ASSERT_NE(history, nullptr);
    CPtrArray groups;
    history->GetGroups(groups);
    ASSERT_EQ(groups.GetSize(), 1);   // "historygroup" and "item" in lower case are read
    const auto* group = static_cast<CFramedHistoryGroup*>(groups[0]);
    ASSERT_EQ(group->GetChildCount(), 1);
    EXPECT_EQ(group->GetItem(0)->GetPpid(), 0x01);
}

}  // namespace
}  // namespace framedtest
