// The serial-line model classes as the sample's SL200 model builds them for protocol 1:
// the DTC list, its groups and items with their attributes, and the requests the DTC
// groups, the history blocks, the function tests and the test-mode commands format.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "model/HistoryList.h"
#include "model/KVTDataTestList.h"
#include "model/ModelParameter.h"
#include "protocols/serialline/SerialCommandList.h"
#include "protocols/serialline/SerialDTCList.h"
#include "protocols/serialline/SerialDataTestList.h"
#include "support/CANModelSupport.h"
#include "support/SerialHandlerSupport.h"

namespace serialtest {
namespace {

// The sample model read for protocol 1, without a connection.
class SerialModelTest : public ::testing::Test {
protected:
    // Protocol 1 is set before ReadParameter so that the model builds the serial-line classes the
    // tests cast to. ReadParameter returns 1 once the sample model is read.
    void SetUp() override {
        m_pModel = new CModelParameter;
        m_pModel->AddRef();
        m_pModel->SetTargetProtocol(1);
        ASSERT_EQ(m_pModel->ReadParameter(CString::FromUtf8(kSampleModel)), 1);
    }
    // Release(0) balances the AddRef in SetUp.
    void TearDown() override { m_pModel->Release(0); }

    // Gives the first entry of the model's DTC list, or null when that entry is not a
    // CSerialDTCList.
    CSerialDTCList* DTCList() const {
        return dynamic_cast<CSerialDTCList*>(static_cast<CKVTXmlNode*>(m_pModel->GetDTCList()->GetAt(0)));
    }
    // Formats a node's request and copies it into Bytes so that it can be compared with the
    // expected frames.
    static Bytes Request(CKVTDataNode* pNode) {
        CByteArray request;
        pNode->FormatCommand(request);
        return Bytes(request.begin(), request.end());
    }

    CModelParameter* m_pModel = nullptr;
};

TEST_F(SerialModelTest, DtcListGroupsAndItemsCarryTheirAttributes) {
    CSerialDTCList* pList = DTCList();
    ASSERT_NE(pList, nullptr);
    // The list character 'D' follows 'C' in the group requests checked below.
    EXPECT_EQ(pList->GetGroup(), 'D');
    ASSERT_EQ(pList->GetChildCount(), 2);
    auto* pGroup = dynamic_cast<CSerialDTCGroup*>(pList->GetChildAt(1));
    ASSERT_NE(pGroup, nullptr);
    // DataNo 31 is kept as two separate characters, '3' and '1'.
    EXPECT_EQ(pGroup->GetDataNo1(), '3');
    EXPECT_EQ(pGroup->GetDataNo2(), '1');
    // Items of every level stay in DTC lists.
    ASSERT_EQ(pGroup->GetChildCount(), 2);
    const auto* pItem = dynamic_cast<CSerialDTCItem*>(pGroup->GetChildAt(1));
    ASSERT_NE(pItem, nullptr);
    // These are the item's attributes as read from the sample model's element.
    EXPECT_EQ(pItem->m_strErrorCode, u"05");
    EXPECT_EQ(pItem->m_nLowerLimit, 0x00);
    EXPECT_EQ(pItem->m_nUpperLimit, 0xFF);
    EXPECT_EQ(pItem->m_bWrite, 0);
    EXPECT_EQ(pItem->m_bRead, 1);
    EXPECT_EQ(pItem->m_nBitPos, 8);
    EXPECT_EQ(pItem->m_nStdLevel, 2);
}

// The last two characters are the XOR of the others: 0x43^0x44^0x33^0x30^0x30^0x30 ('C' 'D' '3'
// '0' '0' '0') = 0x04, hence CD300004.
TEST_F(SerialModelTest, GroupsAskForTheBlockOfTheirFirstDataNoCharacter) {
    // Both groups (DataNo 30 and 31) ask for block 30 of list 'D'.
    for (int g = 0; g < 2; ++g)
        EXPECT_EQ(Request(static_cast<CKVTDataNode*>(DTCList()->GetChildAt(g))), Frame("CD300004")) << g;
}

// Each block puts its own DataNo into the request. With 'C'^'H' = 0x0B, block 50 gives
// 0x0B^0x35^0x30^0x30^0x30 = 0x0E, and block 53 gives 0x0B^0x35^0x33^0x30^0x30 = 0x0D.
TEST_F(SerialModelTest, HistoryBlocksAskForTheirOwnDataNo) {
    const CHistoryGroup* pGroup = m_pModel->GetHistoryList()->GetHistoryGroup();
    ASSERT_NE(pGroup, nullptr);
    ASSERT_EQ(pGroup->GetChildCount(), 4);
    EXPECT_EQ(Request(static_cast<CKVTDataNode*>(pGroup->GetChildAt(0))), Frame("CH50000E"));
    EXPECT_EQ(Request(static_cast<CKVTDataNode*>(pGroup->GetChildAt(3))), Frame("CH53000D"));
}

// The request is 'T', 'Z', DataNo '60', the method's WriteData and the XOR checksum, framed by
// 0x01 and 0x04. Method 0 writes '01': 0x54^0x5A^0x36^0x30^0x30^0x31 = 0x09, sent as '0' '9'.
// Method 1 writes '00', which gives '08'.
TEST_F(SerialModelTest, FunctionTestItemsAskWithTheGroupCharacterTheirDataNoAndTheMethodsWriteData) {
    auto* pList = dynamic_cast<CSerialDataTestList*>(m_pModel->GetFunctionalTestDataTestList());
    ASSERT_NE(pList, nullptr);
    auto* pPump = dynamic_cast<CSerialTestItem*>(pList->GetChildAt(0)->GetChildAt(0));
    ASSERT_NE(pPump, nullptr);
    // SetCurrentMethod chooses whose WriteData the next FormatCommand uses.
    pPump->SetCurrentMethod(0);
    EXPECT_EQ(Request(pPump), (Bytes{0x01, 0x54, 0x5A, 0x36, 0x30, 0x30, 0x31, 0x30, 0x39, 0x04}));
    pPump->SetCurrentMethod(1);
    EXPECT_EQ(Request(pPump), (Bytes{0x01, 0x54, 0x5A, 0x36, 0x30, 0x30, 0x30, 0x30, 0x38, 0x04}));
}

// The start and end commands differ only in WriteData. After 'Z' 'Z' 'F' '0', '01' gives checksum
// 0x77 and '00' gives 0x76, each digit sent as its ASCII character.
TEST_F(SerialModelTest, NamedCommandsAskWithTheListCharacter) {
    CKVTCommandList* pCommands = m_pModel->GetFunctionalTestDataTestList()->GetCommandList();
    ASSERT_NE(dynamic_cast<CSerialCommandList*>(pCommands), nullptr);
    // Commands are looked up by the Name attribute of their Item.
    CKVTDataNode* pStart = pCommands->GetCommand(u"Function Test Mode Starting");
    CKVTDataNode* pEnd = pCommands->GetCommand(u"Function Test Mode Ending");
    ASSERT_NE(pStart, nullptr);
    ASSERT_NE(pEnd, nullptr);
    EXPECT_EQ(Request(pStart), (Bytes{0x01, 0x5A, 0x5A, 0x46, 0x30, 0x30, 0x31, 0x37, 0x37, 0x04}));
    EXPECT_EQ(Request(pEnd), (Bytes{0x01, 0x5A, 0x5A, 0x46, 0x30, 0x30, 0x30, 0x37, 0x36, 0x04}));
}

// Test items and named commands read their fields alike: DataNo as every address (a
// missing second character is '0'); a WriteData that is not two characters, or a missing
// part, formats nothing, so that no made-up value reaches an actuator.
TEST(SerialTestCommands, ItemsAndNamedCommandsReadTheirFieldsAlike) {
    // Group 'T' holds one complete item followed by one item per defect, and the second group has
    // no Group character. The Command list 'Z' holds one complete command followed by one per
    // defect, in the order the cases below name them.
    cantest::TempModelFile file(R"(
      <FunctionTest><DataTestTableList>
        <Group Group="T">
          <Item DataNo="60"><Test Method="0" WriteData="01"/><Test Method="1" WriteData="00"/></Item>
          <Item DataNo="6"><Test Method="0" WriteData="01"/></Item>
          <Item DataNo="60"><Test Method="0" WriteData="1"/></Item>
          <Item DataNo="60"/>
          <Item><Test Method="0" WriteData="01"/></Item>
        </Group>
        <Group><Item DataNo="60"><Test Method="0" WriteData="01"/></Item></Group>
        <Command Group="Z">
          <Item Name="Complete" DataNo="F0" WriteData="01"/>
          <Item Name="One-character DataNo" DataNo="F" WriteData="01"/>
          <Item Name="One-character WriteData" DataNo="F0" WriteData="1"/>
          <Item Name="Three-character WriteData" DataNo="F0" WriteData="011"/>
          <Item Name="No DataNo" WriteData="01"/>
        </Command>
      </DataTestTableList></FunctionTest>)");
    auto* pModel = new CModelParameter;
    pModel->AddRef();
    pModel->SetTargetProtocol(1);
    ASSERT_EQ(pModel->ReadParameter(CString::FromUtf8(file.Path())), 1);
    CKVTDataTestList* pList = pModel->GetFunctionalTestDataTestList();
    ASSERT_NE(pList, nullptr);
    // Only the two Group elements count as children; the Command element is reached through
    // GetCommandList.
    ASSERT_EQ(pList->GetChildCount(), 2);
    const auto item = [&](int group, int index) {
        return static_cast<CKVTDataTestItem*>(pList->GetChildAt(group)->GetChildAt(index));
    };
    const auto command = [&](const char16_t* pszName) { return pList->GetCommandList()->GetCommand(pszName); };
    // These are the complete item's and the complete command's requests. The one-character DataNo
    // cases must give these same bytes, since '6' and 'F' read as '60' and 'F0'.
    const Bytes pumpOn{0x01, 0x54, 0x5A, 0x36, 0x30, 0x30, 0x31, 0x30, 0x39, 0x04};
    const Bytes startMode{0x01, 0x5A, 0x5A, 0x46, 0x30, 0x30, 0x31, 0x37, 0x37, 0x04};
    const struct {
        const char* what;
        CKVTDataNode* pNode;
        int method;
        Bytes request;   // empty: nothing formatted
    } cases[] = {
        {"item complete", item(0, 0), 0, pumpOn},
        {"item without a method of that number", item(0, 0), 5, {}},
        {"item with a one-character DataNo", item(0, 1), 0, pumpOn},
        {"item with a one-character WriteData", item(0, 2), 0, {}},
        {"item without methods", item(0, 3), 0, {}},
        {"item without DataNo", item(0, 4), 0, {}},
        {"item of a group without a character", item(1, 0), 0, {}},
        {"command complete", command(u"Complete"), 0, startMode},
        {"command with a one-character DataNo", command(u"One-character DataNo"), 0, startMode},
        {"command with a one-character WriteData", command(u"One-character WriteData"), 0, {}},
        {"command with a three-character WriteData", command(u"Three-character WriteData"), 0, {}},
        {"command without DataNo", command(u"No DataNo"), 0, {}},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.pNode, nullptr) << c.what;
        // Only test items have methods; a command formats from its own element.
        if (auto* pItem = dynamic_cast<CKVTDataTestItem*>(c.pNode)) pItem->SetCurrentMethod(c.method);
        CByteArray request;
        request.Add(0xAA);   // whatever the array held before must not stay
        // The return value is the number of bytes formatted, and 0 when nothing is. The array ends
        // holding exactly the expected bytes, so the 0xAA added first must be gone either way.
        EXPECT_EQ(c.pNode->FormatCommand(request), static_cast<int>(c.request.size())) << c.what;
        EXPECT_EQ(Bytes(request.GetData(), request.GetData() + request.GetSize()), c.request) << c.what;
    }
    pModel->Release(0);
}

// A named command outside a list with a command character formats nothing.
TEST(SerialTestCommands, ACommandListWithoutCharacterFormatsNothing) {
    // The Command element has no Group attribute, so its list has no character.
    cantest::TempModelFile file(R"(
      <FunctionTest><DataTestTableList>
        <Command><Item Name="No list character" DataNo="F0" WriteData="01"/></Command>
      </DataTestTableList></FunctionTest>)");
    auto* pModel = new CModelParameter;
    pModel->AddRef();
    pModel->SetTargetProtocol(1);
    ASSERT_EQ(pModel->ReadParameter(CString::FromUtf8(file.Path())), 1);
    CKVTDataNode* pCommand = pModel->GetFunctionalTestDataTestList()->GetCommandList()->GetCommand(u"No list character");
    ASSERT_NE(pCommand, nullptr);
    CByteArray request;
    request.Add(0xAA);
    // Nothing is formatted, and the 0xAA added first is cleared as well.
    EXPECT_EQ(pCommand->FormatCommand(request), 0);
    EXPECT_EQ(request.GetSize(), 0);
    pModel->Release(0);
}

// A value of -1 marks a number that no model has set, which 0 could not show, since 0 is a value
// read from a model (the lower limit above).
TEST(SerialDTCItem, NumbersAreMinusOneAndFlagsZeroBeforeReading) {
    auto* pItem = new CSerialDTCItem;
    // The item is checked on its own, with no model read, and released with Release(0) as the
    // model is.
    pItem->AddRef();
    EXPECT_EQ(pItem->m_nLowerLimit, -1);
    EXPECT_EQ(pItem->m_nUpperLimit, -1);
    EXPECT_EQ(pItem->m_nBitPos, -1);
    EXPECT_EQ(pItem->m_bWrite, 0);
    EXPECT_EQ(pItem->m_bRead, 0);
    pItem->Release(0);
}

}  // namespace
}  // namespace serialtest
