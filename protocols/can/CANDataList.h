// The data lists of CAN models (data list, simple diagnosis list, initial setting data
// list). Each list, its "Table" groups and their "Item" rows carry a broadcast flag: 1
// when the ECU broadcasts the values on its own, 0 when they are asked for page by page.
// A group takes its list's flag and an item its group's. A row that is asked for tells
// the connection's CAN data handler, while a live model loads, that frames of its
// parameter's identifier answer request batches.
#pragma once

#include "model/KVTDataGroup.h"
#include "model/KVTDataItem.h"
#include "model/KVTDataList.h"
#include "platform/Collections.h"

class CCANParameterItem;

class CCANDataItem : public CKVTDataItem {
public:
    explicit CCANDataItem(int nBroadcast) : m_nBroadcast(nBroadcast) {}

    void ReadAttributes(CXmlReader* pReader) override;
    int GetBroadcast() const { return m_nBroadcast; }
    // The parameter item when it is a CAN one, else null.
    CCANParameterItem* GetCANParameterItem() const;

protected:
    ~CCANDataItem() override = default;

private:
    int m_nBroadcast;
};

class CCANDataGroup : public CKVTDataGroup {
public:
    explicit CCANDataGroup(int nBroadcast) : m_nBroadcast(nBroadcast) {}

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    int GetBroadcast() const { return m_nBroadcast; }

protected:
    ~CCANDataGroup() override = default;

private:
    int m_nBroadcast;
};

class CCANDataList : public CKVTDataList {
public:
    explicit CCANDataList(int nBroadcast) : m_nBroadcast(nBroadcast) {}

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    // Every row of every table, in order.
    void ReadDataList(CPtrArray& arrItems) override;
    int GetBroadcast() const { return m_nBroadcast; }

protected:
    ~CCANDataList() override = default;

private:
    int m_nBroadcast;
};
