// The serial-line model classes as the sample's SL200 model builds them for protocol 1:
// the DTC list, its groups and items with their attributes, and the requests the DTC
// groups and the history blocks format.
#include <gtest/gtest.h>

#include <string>

#include "model/HistoryList.h"
#include "model/ModelParameter.h"
#include "protocols/serialline/SerialDTCList.h"
#include "support/SerialHandlerSupport.h"

namespace serialtest {
namespace {

// The sample model read for protocol 1, without a connection.
class SerialModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pModel = new CModelParameter;
        m_pModel->AddRef();
        m_pModel->SetTargetProtocol(1);
        ASSERT_EQ(m_pModel->ReadParameter(CString::FromUtf8(kSampleModel)), 1);
    }
    void TearDown() override { m_pModel->Release(0); }

    CSerialDTCList* DTCList() const {
        return dynamic_cast<CSerialDTCList*>(static_cast<CKVTXmlNode*>(m_pModel->GetDTCList()->GetAt(0)));
    }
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
    EXPECT_EQ(pList->GetGroup(), 'D');
    ASSERT_EQ(pList->GetChildCount(), 2);
    auto* pGroup = dynamic_cast<CSerialDTCGroup*>(pList->GetChildAt(1));
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->GetDataNo1(), '3');
    EXPECT_EQ(pGroup->GetDataNo2(), '1');
    // Items of every level stay in DTC lists.
    ASSERT_EQ(pGroup->GetChildCount(), 2);
    const auto* pItem = dynamic_cast<CSerialDTCItem*>(pGroup->GetChildAt(1));
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->m_strErrorCode, u"05");
    EXPECT_EQ(pItem->m_nLowerLimit, 0x00);
    EXPECT_EQ(pItem->m_nUpperLimit, 0xFF);
    EXPECT_EQ(pItem->m_bWrite, 0);
    EXPECT_EQ(pItem->m_bRead, 1);
    EXPECT_EQ(pItem->m_nBitPos, 8);
    EXPECT_EQ(pItem->m_nStdLevel, 2);
}

TEST_F(SerialModelTest, GroupsAskForTheBlockOfTheirFirstDataNoCharacter) {
    // Both groups (DataNo 30 and 31) ask for block 30 of list 'D'.
    for (int g = 0; g < 2; ++g)
        EXPECT_EQ(Request(static_cast<CKVTDataNode*>(DTCList()->GetChildAt(g))), Frame("CD300004")) << g;
}

TEST_F(SerialModelTest, HistoryBlocksAskForTheirOwnDataNo) {
    const CHistoryGroup* pGroup = m_pModel->GetHistoryList()->GetHistoryGroup();
    ASSERT_NE(pGroup, nullptr);
    ASSERT_EQ(pGroup->GetChildCount(), 4);
    EXPECT_EQ(Request(static_cast<CKVTDataNode*>(pGroup->GetChildAt(0))), Frame("CH50000E"));
    EXPECT_EQ(Request(static_cast<CKVTDataNode*>(pGroup->GetChildAt(3))), Frame("CH53000D"));
}

TEST(SerialDTCItem, NumbersAreMinusOneAndFlagsZeroBeforeReading) {
    auto* pItem = new CSerialDTCItem;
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
