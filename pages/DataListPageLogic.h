// CDataListPageLogic: the data-list page, which reads the model's data tables again and
// again and hands their values to the host.
#pragma once

#include "platform/Export.h"
#include "utillib/ClassRef.h"
#include "values/ParameterItemValue.h"

class CKVTDataItem;

class KVTLL_EXPORT CDataListPageLogic {
public:
    // A value that also knows the data-list row it belongs to; it holds one reference on
    // that row, as on its parameter item.
    class CDLParameterItemValue : public CParameterItemValue {
    public:
        CDLParameterItemValue();
        CDLParameterItemValue(const CDLParameterItemValue& other);
        CDLParameterItemValue& operator=(const CDLParameterItemValue& other);
        ~CDLParameterItemValue() override;

        void SetDataItem(CKVTDataItem* pItem);
        CKVTDataItem* GetDataItem() const { return m_pDataItem.Get(); }

    private:
        CClassRef<CKVTDataItem> m_pDataItem;
    };
};
