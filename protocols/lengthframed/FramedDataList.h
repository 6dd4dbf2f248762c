// The data lists of length-framed models (data list, simple diagnosis list, initial
// setting data list): "Table" groups of "Item" rows. A row asks for its value with the
// standard request: the command code of its parameter's list and the parameter's PPID.
#pragma once

#include "model/KVTDataGroup.h"
#include "model/KVTDataItem.h"
#include "model/KVTDataList.h"
#include "platform/Collections.h"

class CFramedValue;

class CFramedDataItem : public CKVTDataItem {
public:
    // 70 05 CC PPID checksum: 5; 0 without a length-framed parameter item.
    int FormatCommand(CByteArray& command) override;
    // The length-framed part of the parameter item, or null.
    const CFramedValue* GetValue() const;

protected:
    ~CFramedDataItem() override = default;
};

class CFramedDataGroup : public CKVTDataGroup {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;

protected:
    ~CFramedDataGroup() override = default;
};

class CFramedDataList : public CKVTDataList {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    // Every row of every table, in order.
    void ReadDataList(CPtrArray& arrItems) override;

protected:
    ~CFramedDataList() override = default;
};
