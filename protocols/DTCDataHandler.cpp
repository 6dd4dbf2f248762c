#include "protocols/DTCDataHandler.h"

#include "core/LogicalManager.h"
#include "model/HistoryList.h"

int CDTCDataHandler::GetHistoryCount() {
    const CHistoryList* pList = CLogicalManager::GetInstance()->GetHistoryList();
    return pList ? pList->GetCount() : -1;
}
