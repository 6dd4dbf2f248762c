// CDTCItem: one diagnostic trouble code of a DTC group.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/String.h"

class CTDTCList;

class KVTLL_EXPORT CDTCItem : public CKVTDataNode {
public:
    static const char16_t* const ERRORCODE_ATTRIBUTE;   // "ErrorCode"
    static const char16_t* const DESC_ATTRIBUTE;        // "Description"
    static const char16_t* const NAME_ATTRIBUTE;        // "Name"
    static const char16_t* const LID_ATTRIBUTE;         // "Lid"
    static const char16_t* const STD_ATTRIBUTE;         // "Std"

    void ReadAttributes(CXmlReader* pReader) override;
    // Keeps the group (and through it the list) alive while a page still holds this item.
    void OnAttach() override;
    // Name and description from the table's entry for the lid, when there is one.
    void TranslateText(const CTDTCList& table);

    CString m_strLid;
    CString m_strName;
    CString m_strErrorCode;
    CString m_strDescription;
    int m_nStdLevel = 1;

protected:
    ~CDTCItem() override;

private:
    bool m_bParentLocked = false;   // only an attached item has locked its group
};
