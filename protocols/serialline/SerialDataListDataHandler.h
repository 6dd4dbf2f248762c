// CSerialDataListDataHandler: reads data-list values of a serial-line ECU. A row's value
// lies in a 40-byte block named by its parameter list's "Group" character and the first
// "DataNo" character of its first "SubParam" followed by '0'; each block is asked for once
// per refresh: the kept blocks live until the page starts its next refresh (BeginRefresh)
// or the handler goes.
//
// CSerialInitialSettingsDataHandler and CSerialSimpleDiagnosisDataHandler read the
// initial-setting list and the simple diagnosis list the same way.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Types.h"
#include "protocols/DataListDataHandler.h"
#include "protocols/serialline/SerialExchange.h"

class CKVTDataItem;
class CParameterItem;

class CSerialDataListDataHandler : public CDataListDataHandler {
public:
    using CDataListDataHandler::CDataListDataHandler;

    // Reads the rows in order (with bSelected, only the rows the page marked for reading;
    // the others keep their values). A failed exchange stops the read: no answer returns 0
    // (error code -1); a refusal returns 1 with error code 7. Rows left unread are listed
    // by GetUnreadRows. Reports (6, 1) once the table is done.
    int ReadTable(CKVTDataGroup* pTable, CPtrArray& values, int bSelected) override;
    void BeginRefresh() override { m_blocks.clear(); }

    // The rows of the last ReadTable that were to be read and were not: those after a
    // failed exchange, and those whose value the model places outside its block.
    const std::vector<CKVTDataItem*>& GetUnreadRows() const { return m_unreadRows; }

private:
    enum class ERead { Value, Unplaced, Stop };
    // The raw value of the parameter, with the block it lies in asked for when not kept.
    ERead ReadRawValue(CParameterItem* pItem, int& nRaw);

    // (list character, block key character) -> the block's answer
    std::map<std::pair<BYTE, BYTE>, std::unique_ptr<serialline::SBlockAnswer>> m_blocks;
    std::vector<CKVTDataItem*> m_unreadRows;   // model nodes, not owned
};

class CSerialInitialSettingsDataHandler : public CSerialDataListDataHandler {
public:
    using CSerialDataListDataHandler::CSerialDataListDataHandler;
    // The initial-setting data list of the model.
    CKVTDataList* GetDataList() override;
};

class CSerialSimpleDiagnosisDataHandler : public CSerialDataListDataHandler {
public:
    using CSerialDataListDataHandler::CSerialDataListDataHandler;
    // The simple diagnosis list of the model.
    CKVTDataList* GetDataList() override;
};
