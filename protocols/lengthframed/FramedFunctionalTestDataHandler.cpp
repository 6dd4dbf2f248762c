#include "protocols/lengthframed/FramedFunctionalTestDataHandler.h"

#include "comm/DeviceManager.h"
#include "comm/FramedCommDevice.h"
#include "model/KVTDataNode.h"
#include "protocols/lengthframed/FramedExchange.h"
#include "protocols/lengthframed/FramedMessage.h"
#include "session/SessionState.h"

namespace {

constexpr int kTestAnswerSize = 5;
constexpr int kStatus = 3;
constexpr BYTE kDone = 1;
constexpr BYTE kRunning = 2;

// The status of a valid answer to request; -1 without one (error code -1, or 7 when the
// ECU refused the request).
int AskStatus(CByteArray& request) {
    BYTE answer[kTestAnswerSize] = {};
    const int nLength = CDeviceManager::GetInstance()->ReadData(request, answer, kTestAnswerSize);
    if (nLength == CFramedCommDevice::REFUSAL_LENGTH) {
        CSessionState::Get().SetErrorCode(framed::ERROR_REFUSED);
        return -1;
    }
    if (nLength != kTestAnswerSize || !framed::CheckAnswer(request, answer, nLength)) {
        CSessionState::Get().SetErrorCode(-1);
        return -1;
    }
    return answer[kStatus];
}

int SendFramedTest(CKVTDataNode* pCommand) {
    CSessionState& session = CSessionState::Get();
    session.SetErrorCode(0);
    CByteArray request;
    if (!pCommand || pCommand->FormatCommand(request) <= 0) {
        session.SetErrorCode(-1);
        return 0;
    }
    int nStatus = AskStatus(request);
    // A running command gets one more chance to finish.
    if (nStatus == kRunning) nStatus = AskStatus(request);
    if (nStatus == kDone) return 1;
    if (nStatus >= 0) session.SetErrorCode(8);
    return 0;
}

}  // namespace

int CFramedFunctionalTestDataHandler::SendDataTestValue(CPtrArray& commands) {
    // Each command and its repeat belong together on the line.
    CDeviceManager::CExchangeLock lock(CDeviceManager::GetInstance());
    for (int i = 0; i < commands.GetSize(); ++i)
        if (!SendFramedTest(static_cast<CKVTDataNode*>(commands.GetAt(i)))) return 0;
    return 1;
}
