#include "pages/DataListPageLogic.h"

#include "model/KVTDataItem.h"

CDataListPageLogic::CDLParameterItemValue::CDLParameterItemValue(const CDLParameterItemValue& other)
    : CParameterItemValue(other), m_pDataItem(other.m_pDataItem) {}

CDataListPageLogic::CDLParameterItemValue& CDataListPageLogic::CDLParameterItemValue::operator=(
    const CDLParameterItemValue& other) {
    CParameterItemValue::operator=(other);
    m_pDataItem = other.m_pDataItem;
    return *this;
}

// Out of line: the holder of the data item needs the complete class.
CDataListPageLogic::CDLParameterItemValue::CDLParameterItemValue() = default;
CDataListPageLogic::CDLParameterItemValue::~CDLParameterItemValue() = default;

void CDataListPageLogic::CDLParameterItemValue::SetDataItem(CKVTDataItem* pItem) {
    m_pDataItem.Reset(pItem);
}
