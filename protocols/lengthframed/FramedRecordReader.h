// Reads one record of a length-framed history or drive-recorder list: a history group,
// whose items ask with the list's command code and their PPID. Items of one PPID share
// one request; each answer gets up to three tries under the device manager's lock (none
// more once the ECU refused it). The record's DTC code is "%d-%d" of data bytes 0 and 1
// of its first item's answer.
#pragma once

#include "platform/Collections.h"
#include "platform/String.h"

class CFramedHistoryGroup;
class CFramedHistoryList;

namespace framed {

constexpr int RECORD_BUFFER_SIZE = 255;
constexpr int RECORD_TRIES = 3;

// Appends the group's values to values, in the order of the list's parameters (each
// item's value at the place of the parameter its key names), and sets strCode: true when
// every item was read and decoded; false, with the manager's error code -1, when an answer
// did not come or an item's byte entries do not fit its answer, ERROR_REFUSED when the ECU
// refused one. strCode stays empty when the first item's answer was not read, and when its
// code bytes are both 0: an entry that holds no DTC (a cleared history), as in the
// single-DTC layout.
bool ReadRecord(const CFramedHistoryList& list, const CFramedHistoryGroup& group, CString& strCode, CUIntArray& values);

// "%d-%d" of the two bytes.
CString FormatCode(BYTE byFirst, BYTE bySecond);

}  // namespace framed
