// The CAN model classes, read from the sample CAN model: DTC codes from their position,
// parameter fields, broadcast flags, history pointer nodes, function test requests and the
// identifiers they register with the connection's data handler.
#include <vector>

#include <gtest/gtest.h>

#include "core/LogicalManager.h"
#include "model/ModelParameter.h"
#include "protocols/can/CANDTCList.h"
#include "protocols/can/CANDataHandler.h"
#include "protocols/can/CANDataList.h"
#include "protocols/can/CANDataTestList.h"
#include "protocols/can/CANHistoryList.h"
#include "protocols/can/CANParameterItem.h"
#include "support/CANModelSupport.h"

namespace {

using cantest::SampleModel;

// The sample's DTC list has a group for status frame 0x1A3 but none for 0x1A5. Each item's code is
// the group identifier in hex, then the byte digit, then the bit digit: bit 7 of byte 2 gives 1A3,
// 2, 7, which is 1A327.
TEST(CANModel, DTCItemsTakeTheirCodeFromThePosition) {
    SampleModel model;
    // The first element is cast to the XML node base so that dynamic_cast can check it is a CAN
    // DTC list. Any other kind gives null, and the assertion below stops the test.
    auto* pList = dynamic_cast<CCANDTCList*>(static_cast<CKVTXmlNode*>(model->GetDTCList()->GetAt(0)));
    ASSERT_NE(pList, nullptr);
    CCANDTCGroup* pGroup = pList->FindGroup(0x1A3);
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->GetUsedBitNumber(), 0x10);
    EXPECT_EQ(pList->FindGroup(0x1A5), nullptr);

    const struct {
        BYTE bit, byte;
        const char16_t* code;
    } cases[] = {{0, 0, u"1A300"}, {7, 0, u"1A307"}, {7, 2, u"1A327"}};
    for (const auto& c : cases) {
        const CCANDTCItem* pItem = pGroup->FindItem(c.bit, c.byte);
        ASSERT_NE(pItem, nullptr) << c.bit << "," << c.byte;
        EXPECT_EQ(pItem->m_strErrorCode, CString(c.code));
    }
    EXPECT_EQ(pGroup->FindItem(2, 7), nullptr) << "bit and byte are not interchangeable";
}

// Both items come from the sample model. CN_TRQ sits in broadcast frame 0x18F with its most
// significant bit at byte 3, bit 3; it is 12 bits wide, signed and scaled by 0.1. CN_IDLE is on
// 0x1D0, page 1, writable and unsigned. So page, write flag and sign are each read per item.
TEST(CANModel, ParameterItemsReadTheirField) {
    SampleModel model;
    auto* pItem = dynamic_cast<CCANParameterItem*>(model->GetParamList()->FindItem(u"CN_TRQ"));
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->m_wRecId, 0x18F);
    EXPECT_EQ(pItem->m_nMsbByte, 3);
    EXPECT_EQ(pItem->m_nMsbBit, 3);
    EXPECT_EQ(pItem->m_nUsedBitNumber, 12);
    EXPECT_EQ(pItem->m_nPageNumber, 0);
    EXPECT_EQ(pItem->m_bRead, 1);
    EXPECT_EQ(pItem->m_bWrite, 0);
    EXPECT_TRUE(pItem->IsSigned());
    EXPECT_DOUBLE_EQ(pItem->m_dScale, 0.1);
    auto* pIdle = dynamic_cast<CCANParameterItem*>(model->GetParamList()->FindItem(u"CN_IDLE"));
    ASSERT_NE(pIdle, nullptr);
    EXPECT_EQ(pIdle->m_wRecId, 0x1D0);
    EXPECT_EQ(pIdle->m_nPageNumber, 1);
    EXPECT_EQ(pIdle->m_bWrite, 1);
    EXPECT_FALSE(pIdle->IsSigned());
}

// The flag must agree at every level: the list, each item ReadDataList returns, and that item's
// parent group. It is 1 for the data list and simple diagnosis and 0 for the initial settings.
// Each item must also link to its CAN parameter item.
TEST(CANModel, ListsGroupsAndItemsCarryTheirBroadcastFlag) {
    SampleModel model;
    const struct {
        const char* name;
        CKVTDataList* list;
        int flag;
    } cases[] = {{"data list", model->GetDataList(), 1},
                 {"simple diagnosis", model->GetSimpleDiagnosisDataList(), 1},
                 {"initial settings", model->GetInitialSettingDataList(), 0}};
    for (const auto& c : cases) {
        auto* pList = dynamic_cast<CCANDataList*>(c.list);
        ASSERT_NE(pList, nullptr) << c.name;
        EXPECT_EQ(pList->GetBroadcast(), c.flag) << c.name;
        CPtrArray items;
        pList->ReadDataList(items);
        // An empty list would pass the inner loop without checking anything, so at least one item
        // is required.
        ASSERT_GT(items.GetSize(), 0) << c.name;
        for (int i = 0; i < items.GetSize(); ++i) {
            auto* pItem = static_cast<CCANDataItem*>(items[i]);
            EXPECT_EQ(pItem->GetBroadcast(), c.flag) << c.name;
            EXPECT_EQ(dynamic_cast<CCANDataGroup*>(pItem->GetParent())->GetBroadcast(), c.flag) << c.name;
            EXPECT_NE(pItem->GetCANParameterItem(), nullptr) << c.name;
        }
    }
}

// The error number list answers on 0x1B0 to requests on 0x1C0, and the record list answers on
// 0x1B1 to 0x1C1. With 2 pages of 10 items, GetItem accepts indices 0 to 19 and gives null for 20
// and for -1.
TEST(CANModel, HistoryPointerNodes) {
    SampleModel model;
    auto* pHistory = dynamic_cast<CCANHistoryList*>(model->GetHistoryList());
    ASSERT_NE(pHistory, nullptr);
    const CCANErrorNumberList* pErrors = pHistory->GetErrorNumberList();
    ASSERT_NE(pErrors, nullptr);
    EXPECT_EQ(pErrors->GetRecId(), 0x1B0);
    EXPECT_EQ(pErrors->GetTransId(), 0x1C0);
    EXPECT_EQ(pErrors->GetPageCount(), 2);
    EXPECT_EQ(pErrors->GetItemCount(), 10);
    ASSERT_NE(pErrors->GetItem(19), nullptr);
    EXPECT_EQ(pErrors->GetItem(20), nullptr);
    EXPECT_EQ(pErrors->GetItem(-1), nullptr);
    const CCANHistoryParameterList* pRecord = pHistory->GetHistoryParameterList();
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->GetRecId(), 0x1B1);
    EXPECT_EQ(pRecord->GetTransId(), 0x1C1);
    ASSERT_GT(pRecord->GetChildCount(), 0);
    // The record's children are parameter items of the same class as in
    // ParameterItemsReadTheirField.
    EXPECT_NE(dynamic_cast<CCANParameterItem*>(pRecord->GetChildAt(0)), nullptr);
}

// SetConnectionHandler makes the local handler the one a live model registers its identifiers
// with. The model lives in the inner block, so it ends before the handler is set back to null, and
// that happens before the handler itself is destroyed.
TEST(CANModel, ALiveModelRegistersTheIdentifiersOfItsBatchAnswers) {
    CCANDataHandler handler;
    CDataHandler::SetConnectionHandler(&handler);
    {
        SampleModel model(/*offline=*/false);
        // History pointer nodes, the rows of the initial settings (asked for page by page)
        // and the answers of the function tests.
        for (WORD id : {0x1B0, 0x1B1, 0x1D0, 0x7B2}) EXPECT_TRUE(handler.IsMessageQueueId(id)) << std::hex << id;
        // Broadcast values and DTC status frames are no batch answers.
        for (WORD id : {0x18F, 0x190, 0x1A3}) EXPECT_FALSE(handler.IsMessageQueueId(id)) << std::hex << id;
    }
    CDataHandler::SetConnectionHandler(nullptr);
}

// The same four identifiers a live model registers stay unregistered when the model is built
// offline.
TEST(CANModel, AnOfflineModelRegistersNothing) {
    CCANDataHandler handler;
    CDataHandler::SetConnectionHandler(&handler);
    {
        SampleModel model(/*offline=*/true);
        for (WORD id : {0x1B0, 0x1B1, 0x1D0, 0x7B2}) EXPECT_FALSE(handler.IsMessageQueueId(id)) << std::hex << id;
    }
    CDataHandler::SetConnectionHandler(nullptr);
}

using Bytes = std::vector<BYTE>;

// 0xAA goes in first, so a FormatCommand that appended instead of replacing would show up as an
// extra leading byte in the compared vector.
Bytes Request(CKVTDataNode* pNode) {
    CByteArray request;
    request.Add(0xAA);   // whatever the array held before must not stay
    pNode->FormatCommand(request);
    return Bytes(request.GetData(), request.GetData() + request.GetSize());
}

// The request is SOH 01, identifier 07 C0, the group's D0 40, the item's D1 to D6, the method's
// D7, a check byte and EOT 04. The check byte is the XOR of bytes 1 to 10: 07^C0^40^10^01^01 gives
// 97, and method 1's D7 of 00 gives 96.
TEST(CANModel, FunctionTestItemsAskWithTheGroupsD0TheirBytesAndTheMethodsD7) {
    SampleModel model;
    auto* pList = dynamic_cast<CCANDataTestList*>(model->GetFunctionalTestDataTestList());
    ASSERT_NE(pList, nullptr);
    auto* pStarter = dynamic_cast<CCANTestItem*>(pList->GetChildAt(0)->GetChildAt(0));
    ASSERT_NE(pStarter, nullptr);
    EXPECT_EQ(pStarter->GetAnswerId(), 0x7B2);
    pStarter->SetCurrentMethod(0);
    EXPECT_EQ(Request(pStarter), (Bytes{0x01, 0x07, 0xC0, 0x40, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x97, 0x04}));
    pStarter->SetCurrentMethod(1);
    EXPECT_EQ(Request(pStarter), (Bytes{0x01, 0x07, 0xC0, 0x40, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x96, 0x04}));
}

// The first group names neither D0 nor Rec_ID, so it takes 0x40 and 0x7B2; the second keeps its
// own 0x41 and 0x7B4. Both answer identifiers get registered, and item bytes the XML leaves out
// are 00.
TEST(CANModel, FunctionTestGroupsDefaultTheirFirstByteAndAnswerIdentifier) {
    cantest::TempModelFile file(R"(
      <CANFunctionTest><DataTestTableList>
        <Group><Item D1="20" D6="FF"><Test Method="0" D7="05"/><Test Method="1" D7="06"/></Item></Group>
        <Group D0="41" Rec_ID="7B4"><Item D1="21"><Test Method="0" D7="01"/></Item></Group>
      </DataTestTableList></CANFunctionTest>)");
    CCANDataHandler handler;
    CDataHandler::SetConnectionHandler(&handler);
    {
        SampleModel model(/*offline=*/false, file.Path());
        CKVTDataTestList* pList = model->GetFunctionalTestDataTestList();
        ASSERT_NE(pList, nullptr);
        ASSERT_EQ(pList->GetChildCount(), 2);
        auto* pDefaults = dynamic_cast<CCANTestItem*>(pList->GetChildAt(0)->GetChildAt(0));
        auto* pOwn = dynamic_cast<CCANTestItem*>(pList->GetChildAt(1)->GetChildAt(0));
        ASSERT_NE(pDefaults, nullptr);
        ASSERT_NE(pOwn, nullptr);
        EXPECT_EQ(pDefaults->GetAnswerId(), 0x7B2);
        EXPECT_EQ(pOwn->GetAnswerId(), 0x7B4);
        EXPECT_TRUE(handler.IsMessageQueueId(0x7B2));
        EXPECT_TRUE(handler.IsMessageQueueId(0x7B4));

        pDefaults->SetCurrentMethod(1);
        // Method 1 sets D7 to 06, and the check byte is 07^C0^40^20^FF^06, which is 5E.
        EXPECT_EQ(Request(pDefaults), (Bytes{0x01, 0x07, 0xC0, 0x40, 0x20, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x06, 0x5E, 0x04}));
        pOwn->SetCurrentMethod(0);
        EXPECT_EQ(Request(pOwn), (Bytes{0x01, 0x07, 0xC0, 0x41, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xA6, 0x04}));
        // Without a method of the chosen number there is no D7: nothing is formatted.
        pDefaults->SetCurrentMethod(7);
        // The seeded 0xAA shows that a failed format leaves the array empty rather than holding
        // earlier bytes.
        CByteArray request;
        request.Add(0xAA);
        EXPECT_EQ(pDefaults->FormatCommand(request), 0);
        EXPECT_EQ(request.GetSize(), 0);
    }
    CDataHandler::SetConnectionHandler(nullptr);
}

// The store keeps an entry for every DTC group and broadcast parameter, without a frame
// until its broadcast comes.
TEST(CANModel, OnModelLoadedKeepsEveryBroadcastIdentifier) {
    SampleModel model;
    CCANDataHandler handler;
    // After loading, neither getter has a frame for any of these identifiers until a broadcast is
    // stored.
    handler.OnModelLoaded(model.get());
    const struct {
        WORD id;
        int kept;
    } cases[] = {{0x1A3, 1}, {0x1A4, 1}, {0x18F, 1}, {0x190, 1}, {0x1D0, 0} /* initial settings: asked for */};
    for (const auto& c : cases) {
        CByteArray frame;
        EXPECT_FALSE(handler.GetDTCFrame(c.id, frame) || handler.GetDataListFrame(c.id, frame)) << std::hex << c.id;
        // A 13-byte frame: 01, the identifier's high and low byte, nine zeros and 04. For 0x1A3
        // that is 01 01 A3, zeros, 04.
        const BYTE bytes[] = {0x01, static_cast<BYTE>(c.id >> 8), static_cast<BYTE>(c.id & 0xFF), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04};
        for (BYTE b : bytes) frame.Add(b);
        // StoreAutoResponse returns 1 for an identifier the store keeps and 0 for 0x1D0, which is
        // asked for rather than broadcast.
        EXPECT_EQ(handler.StoreAutoResponse(frame), c.kept) << std::hex << c.id;
    }
}

}  // namespace
