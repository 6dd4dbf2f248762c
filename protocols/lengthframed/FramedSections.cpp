/*
 * Factories that the model loader calls for the sections of a length-framed model. Each one
 * returns a node made with new. NewDTCList first asks CFramedDTCList whether it knows the type, so
 * an unknown Type yields null and no list is built.
 */
#include "protocols/lengthframed/FramedSections.h"

#include "protocols/lengthframed/FramedDTCList.h"
#include "protocols/lengthframed/FramedDataList.h"
#include "protocols/lengthframed/FramedDataTestList.h"
#include "protocols/lengthframed/FramedHistoryList.h"
#include "protocols/lengthframed/FramedParameterItem.h"

namespace framed {

CDTCList* NewDTCList(const CString& strType) {
    return CFramedDTCList::IsKnownType(strType) ? new CFramedDTCList(strType) : nullptr;
}

CHistoryList* NewHistoryList() { return new CFramedHistoryList; }

CParameterList* NewParameterList() { return new CFramedParameterList; }

CKVTDataList* NewDataList() { return new CFramedDataList; }

CKVTDataTestList* NewDataTestList() { return new CFramedDataTestList; }

}  // namespace framed
