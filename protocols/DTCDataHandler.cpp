/*
 * Base DTC handler: the history count is the size of the session model's history list, or -1
 * without a list.
 */
#include "protocols/DTCDataHandler.h"

#include "model/HistoryList.h"
#include "model/ModelParameter.h"

int CDTCDataHandler::GetHistoryCount() {
    const CHistoryList* pList = CModelParameter::GetSessionModel()->GetHistoryList();
    return pList ? pList->GetCount() : -1;
}
