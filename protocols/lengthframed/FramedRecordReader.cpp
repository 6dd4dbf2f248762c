#include "protocols/lengthframed/FramedRecordReader.h"

#include <map>
#include <vector>

#include "comm/DeviceManager.h"
#include "comm/FramedCommDevice.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "protocols/lengthframed/FramedExchange.h"
#include "protocols/lengthframed/FramedHistoryList.h"
#include "protocols/lengthframed/FramedMessage.h"
#include "protocols/lengthframed/FramedParameterItem.h"
#include "session/SessionState.h"

namespace framed {

namespace {

using Answer = std::vector<BYTE>;

// The checked answer to (command, PPID) in up to RECORD_TRIES exchanges: 0, or the error
// code when none came (ERROR_REFUSED when the ECU refused the request: it is not asked
// again).
int AskRecord(BYTE byCommand, BYTE byPpid, Answer& answer) {
    CByteArray request;
    FormatRequest(request, byCommand, byPpid);
    CDeviceManager* pDevices = CDeviceManager::GetInstance();
    // The record's answer echoes its PPID: an answer to another record is not taken.
    CEchoedExchanges exchanges(Echo::CommandAndParameter);
    BYTE buffer[RECORD_BUFFER_SIZE] = {};
    for (int attempt = 0; attempt < RECORD_TRIES; ++attempt) {
        const int length = pDevices->ReadData(request, buffer, RECORD_BUFFER_SIZE);
        if (length < 0) return -1;
        if (length == CFramedCommDevice::REFUSAL_LENGTH) return ERROR_REFUSED;
        if (length > DATA_OFFSET && CheckAnswer(request, buffer, length, Echo::CommandAndParameter)) {
            answer.assign(buffer, buffer + length);
            return 0;
        }
    }
    return -1;
}

}  // namespace

CString FormatCode(BYTE byFirst, BYTE bySecond) {
    CString strCode;
    strCode.Format(u"%d-%d", static_cast<int>(byFirst), static_cast<int>(bySecond));
    return strCode;
}

bool ReadRecord(const CFramedHistoryList& list, const CFramedHistoryGroup& group, CString& strCode, CUIntArray& values) {
    std::map<BYTE, Answer> answers;
    // The group's items may name the parameters in another order than the list.
    std::map<const CParameterItem*, DWORD> byParameter;
    bool bComplete = true;
    int nError = -1;
    for (int i = 0; i < group.GetChildCount() && bComplete; ++i) {
        const CFramedHistoryGroupItem* pItem = group.GetItem(i);
        const CFramedValue* pValue = pItem ? pItem->GetValue() : nullptr;
        if (!pValue) continue;
        auto it = answers.find(pItem->GetPpid());
        if (it == answers.end()) {
            Answer answer;
            if (const int nAsked = AskRecord(list.GetCommandCode(), pItem->GetPpid(), answer); nAsked != 0) {
                nError = nAsked;
                bComplete = false;
                break;
            }
            it = answers.emplace(pItem->GetPpid(), std::move(answer)).first;
        }
        DWORD dwValue = 0;
        bComplete = pValue->DecodeValue(it->second.data(), static_cast<int>(it->second.size()), dwValue);
        if (bComplete) byParameter.emplace(pItem->GetParameterItem(), dwValue);
    }
    // A parameter no item names has no value: the record then holds fewer values than the
    // list has parameters, and none stands at another's place.
    const CParameterList* pParameters = list.GetParameterList();
    for (int i = 0; bComplete && pParameters && i < pParameters->GetChildCount(); ++i) {
        const auto found = byParameter.find(dynamic_cast<const CParameterItem*>(pParameters->GetChildAt(i)));
        if (found != byParameter.end()) values.Add(found->second);
    }
    // The code comes from the first item's answer, read or not.
    const CFramedHistoryGroupItem* pFirst = group.GetItem(0);
    const auto first = pFirst ? answers.find(pFirst->GetPpid()) : answers.end();
    // Header, parameter echo, two code bytes and the checksum.
    if (first != answers.end() && first->second.size() >= DATA_OFFSET + 3 &&
        (first->second[DATA_OFFSET] != 0 || first->second[DATA_OFFSET + 1] != 0))
        strCode = FormatCode(first->second[DATA_OFFSET], first->second[DATA_OFFSET + 1]);
    if (!bComplete) CSessionState::Get().SetErrorCode(nError);
    return bComplete;
}

}  // namespace framed
