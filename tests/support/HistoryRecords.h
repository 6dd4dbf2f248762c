// History records as the DTC handlers hand them out, taken over by a test and compared
// as plain values (code, raw values).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/Collections.h"
#include "protocols/DTCDataHandler.h"

namespace testsupport {

using Record = std::pair<CString, std::vector<UINT>>;

// Takes ownership of every record in the array (and empties it).
inline std::vector<Record> TakeRecords(CPtrArray& records) {
    std::vector<Record> out;
    for (int i = 0; i < records.GetSize(); ++i) {
        std::unique_ptr<CDTCDataHandler::SHistoryRecord> record(static_cast<CDTCDataHandler::SHistoryRecord*>(records[i]));
        out.push_back({record->strCode, std::vector<UINT>(record->arrValues.begin(), record->arrValues.end())});
    }
    records.RemoveAll();
    return out;
}

}  // namespace testsupport
