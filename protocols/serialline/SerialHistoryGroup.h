// The history group of serial-line models: its "Item" children name the blocks of the
// history records ("DataNo"), and each formats the request of its block.
#pragma once

#include "model/HistoryList.h"
#include "platform/Collections.h"
#include "platform/Types.h"

class CSerialHistoryBlock : public CKVTDataNode {
public:
    static const char16_t* const DATA_NO_ATTRIBUTE;   // "DataNo"

    void ReadAttributes(CXmlReader* pReader) override;
    // 'C', the history list's character, the two "DataNo" characters, data "00". Returns
    // 0, as the other serial nodes do.
    int FormatCommand(CByteArray& command) override;

protected:
    ~CSerialHistoryBlock() override = default;

private:
    BYTE m_byDataNo1 = '0';
    BYTE m_byDataNo2 = '0';
};

class CSerialHistoryGroup : public CHistoryGroup {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;

protected:
    ~CSerialHistoryGroup() override = default;
};
