// The section classes of length-framed models, for the model loader's factories.
#pragma once

#include "platform/String.h"

class CDTCList;
class CHistoryList;
class CKVTDataList;
class CKVTDataTestList;
class CParameterList;

namespace framed {

// A new DTC list of a "Persistent" or "Volatile" section; null for any other type.
CDTCList* NewDTCList(const CString& strType);
// The history list and the drive-recorder list.
CHistoryList* NewHistoryList();
CParameterList* NewParameterList();
// The data list, simple diagnosis list and initial setting data list.
CKVTDataList* NewDataList();
// The function test and initial-setting test lists.
CKVTDataTestList* NewDataTestList();

}  // namespace framed
