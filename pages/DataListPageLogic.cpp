#include "pages/DataListPageLogic.h"

#include "model/KVTDataItem.h"

CDataListPageLogic::CDLParameterItemValue::CDLParameterItemValue(const CDLParameterItemValue& other)
    : CParameterItemValue(other), m_pDataItem(other.m_pDataItem) {
    if (m_pDataItem) m_pDataItem->AddRef();
}

CDataListPageLogic::CDLParameterItemValue& CDataListPageLogic::CDLParameterItemValue::operator=(
    const CDLParameterItemValue& other) {
    CParameterItemValue::operator=(other);
    SetDataItem(other.m_pDataItem);
    return *this;
}

CDataListPageLogic::CDLParameterItemValue::~CDLParameterItemValue() { SetDataItem(nullptr); }

void CDataListPageLogic::CDLParameterItemValue::SetDataItem(CKVTDataItem* pItem) {
    if (pItem == m_pDataItem) return;
    if (pItem) pItem->AddRef();
    if (m_pDataItem) m_pDataItem->Release(0);
    m_pDataItem = pItem;
}
