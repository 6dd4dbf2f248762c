/*
 * Reads drive-recorder records from the session model's drive-recorder list, one per history
 * group. Each record is appended to the caller's array as a raw pointer. A failure deletes and
 * removes only the records this call appended and leaves the earlier ones in place.
 */
#include "protocols/lengthframed/FramedDriveRecorderDataHandler.h"

#include <memory>

#include "model/ModelParameter.h"
#include "protocols/lengthframed/FramedDTCList.h"
#include "protocols/lengthframed/FramedHistoryList.h"
#include "protocols/lengthframed/FramedRecordReader.h"
#include "session/SessionState.h"

namespace {

const CFramedHistoryList* RecorderList() {
    // Null when the model's drive-recorder list is not a length-framed history list.
    return dynamic_cast<const CFramedHistoryList*>(CModelParameter::GetSessionModel()->GetDriveRecorderList());
}

}  // namespace

int CFramedDriveRecorderDataHandler::ReadDriveRecorder(CDriveRecorderItemValueArray& records) {
    CSessionState::Get().SetErrorCode(0);
    const CFramedHistoryList* pList = RecorderList();
    if (!pList) {
        CSessionState::Get().SetErrorCode(-1);
        return -1;
    }
    CPtrArray groups;
    pList->GetGroups(groups);
    // Records already in the array are kept; the returned count covers only those added from here
    // on.
    const int nFirst = records.GetSize();
    for (int i = 0; i < groups.GetSize(); ++i) {
        const auto& group = *static_cast<const CFramedHistoryGroup*>(groups[i]);
        // The unique_ptr frees the record when ReadRecord fails or the loop stops on an empty
        // code.
        auto pRecord = std::make_unique<SDriveRecorderRecord>();
        if (!framed::ReadRecord(*pList, group, pRecord->strCode, pRecord->arrValues)) {
            for (int r = nFirst; r < records.GetSize(); ++r) delete static_cast<SDriveRecorderRecord*>(records[r]);
            records.SetSize(nFirst);
            return -1;
        }
        // An empty code marks the end: this record is not added and later groups are not read.
        if (pRecord->strCode.IsEmpty()) break;
        pRecord->nTimeStamp = group.GetTimeStamp();
        records.Add(pRecord.release());
    }
    // For example, 3 records before the call and 2 added gives 2.
    return records.GetSize() - nFirst;
}

int CFramedDriveRecorderDataHandler::GetRecordCount() {
    const CFramedHistoryList* pList = RecorderList();
    return pList ? pList->GetGroupCount() : 0;
}

int CFramedDriveRecorderDataHandler::FillDTCNameMap(CMapStringToString& map) {
    return framed::FillDTCNameMap(CModelParameter::GetSessionModel()->GetDTCList(), map);
}
