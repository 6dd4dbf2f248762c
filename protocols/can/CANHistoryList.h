// The history list of CAN models. Two nodes point into the ECU's history:
//   - "HistoryPointer", the error-number list (CCANErrorNumberList): PageCount pages of
//     ItemCount parameter items each; a page holds two entries of five fields (bit,
//     byte and the three nibbles of the DTC's status frame identifier);
//   - "ParameterList" (CCANHistoryParameterList): the values of one history record.
// Both answer on their Rec_ID, which they register as a batch identifier while a live
// model loads. Trans_ID is kept; every request goes out on 0x7C0 whatever it says.
#pragma once

#include "model/HistoryItem.h"
#include "model/HistoryList.h"
#include "platform/Types.h"

class CCANParameterItem;

class CCANErrorNumberList : public CKVTDataNode {
public:
    static const char16_t* const REC_ID_ATTRIBUTE;       // "Rec_ID", hexadecimal
    static const char16_t* const TRANS_ID_ATTRIBUTE;     // "Trans_ID", hexadecimal
    static const char16_t* const PAGE_COUNT_ATTRIBUTE;   // "PageCount", hexadecimal
    static const char16_t* const ITEM_COUNT_ATTRIBUTE;   // "ItemCount", hexadecimal

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;

    // The parameter item at a child index, or null (outside the children, or not a
    // CAN parameter item).
    CCANParameterItem* GetItem(int nIndex) const;

    WORD GetRecId() const { return m_wRecId; }
    WORD GetTransId() const { return m_wTransId; }
    int GetPageCount() const { return m_nPageCount; }
    int GetItemCount() const { return m_nItemCount; }

protected:
    ~CCANErrorNumberList() override = default;

private:
    WORD m_wRecId = 0;
    WORD m_wTransId = 0;
    int m_nPageCount = 0;
    int m_nItemCount = 0;
};

class CCANHistoryParameterList : public CHistoryParameterList {
public:
    static const char16_t* const REC_ID_ATTRIBUTE;     // "Rec_ID", hexadecimal
    static const char16_t* const TRANS_ID_ATTRIBUTE;   // "Trans_ID", hexadecimal

    void ReadAttributes(CXmlReader* pReader) override;
    WORD GetRecId() const { return m_wRecId; }
    WORD GetTransId() const { return m_wTransId; }

protected:
    ~CCANHistoryParameterList() override = default;
    CParameterItem* CreateParameterItem() const override;

private:
    WORD m_wRecId = 0;
    WORD m_wTransId = 0;
};

class CCANHistoryList : public CHistoryList {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;

    // The first error-number list, or null.
    CCANErrorNumberList* GetErrorNumberList() const;
    // The record's parameter list when it is a CAN one, else null.
    CCANHistoryParameterList* GetHistoryParameterList() const;

protected:
    ~CCANHistoryList() override = default;
};
