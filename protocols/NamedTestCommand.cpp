#include "protocols/NamedTestCommand.h"

#include "comm/DeviceManager.h"
#include "model/KVTCommandList.h"
#include "session/SessionState.h"

namespace {

constexpr int kAnswerSize = 10;
constexpr int kRefusalSize = 3;
// The data characters a confirming answer repeats.
constexpr int kFirstData = 5;
constexpr int kSecondData = 6;

int Result(int nResult, int nErrorCode) {
    CSessionState::Get().SetErrorCode(nErrorCode);
    return nResult;
}

}  // namespace

int KVTSendDataTestValue(CKVTCommandList* list, const wchar_t* name) {
    return KVTSendDataTestValue(list, CString::FromWide(name));
}

int KVTSendDataTestValue(CKVTCommandList* list, const CString& strName) {
    CKVTDataNode* pCommand = list ? list->GetCommand(strName) : nullptr;
    CByteArray request;
    // Nothing is sent for a command the model lacks or cannot format.
    if (!pCommand || pCommand->FormatCommand(request) != kAnswerSize || request.GetSize() != kAnswerSize)
        return Result(TEST_COMMAND_NOT_SENT, -1);
    // A cleared buffer and a whole answer: what a shorter answer left unwritten, or an
    // earlier exchange left behind, never confirms.
    BYTE answer[kAnswerSize] = {};
    const int nLength = CDeviceManager::GetInstance()->ReadData(request, answer, kAnswerSize);
    if (nLength < 1) return Result(TEST_COMMAND_NO_ANSWER, -1);
    if (nLength == kRefusalSize) return Result(TEST_COMMAND_REFUSED, 7);
    if (nLength == kAnswerSize && answer[kFirstData] == request[kFirstData] && answer[kSecondData] == request[kSecondData])
        return Result(TEST_COMMAND_CONFIRMED, 0);
    return Result(TEST_COMMAND_NOT_CONFIRMED, 8);
}

void KVTSendDataTestResultString(int result, CString& text) {
    switch (result) {
    case TEST_COMMAND_NOT_SENT:
    case TEST_COMMAND_NOT_CONFIRMED: text = u"Command Failed"; break;
    case TEST_COMMAND_CONFIRMED: text = u"Command Success"; break;
    case TEST_COMMAND_REFUSED: text = u"Invalid Commmand"; break;
    case TEST_COMMAND_NO_ANSWER: text = u"Connection with the device is failed. Please check the connection"; break;
    default: break;
    }
}
