// CKVTDataItem: one row of a data table; it names a parameter definition by key.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/Types.h"
#include "utillib/ClassRef.h"

class CParameterItem;

class KVTLL_EXPORT CKVTDataItem : public CKVTDataNode {
public:
    CKVTDataItem();

    // Reads "Std" and resolves "Key" in the list's parameter list; marks the parameter as
    // prior when the list names it in "PriorParamKey1" or "PriorParamKey2".
    void ReadAttributes(CXmlReader* pReader) override;
    // Keeps both the group and the list alive while this item lives.
    void OnAttach() override;

    CParameterItem* GetParameterItem() const { return m_pParameterItem.Get(); }
    // Holds one reference on the parameter item, so the definition outlives a list that
    // is released while this item is still in use.
    void SetParameterItem(CParameterItem* pItem);
    BYTE GetStdLevel() const { return m_byStdLevel; }
    int GetReadFlag() const { return m_bRead; }
    // The data-list page marks the rows it wants read (handlers asked for selected rows
    // read only those).
    void SetReadFlag(int bRead) { m_bRead = bRead; }

    // A record of one item for the host.
    struct SItemData {
        SItemData() = default;
        SItemData(const SItemData&) = default;
        SItemData& operator=(const SItemData&) = default;
        virtual ~SItemData() = default;
    };

protected:
    ~CKVTDataItem() override;

private:
    int m_bRead = 0;
    BYTE m_byStdLevel = 1;
    CClassRef<CParameterItem> m_pParameterItem;
};
