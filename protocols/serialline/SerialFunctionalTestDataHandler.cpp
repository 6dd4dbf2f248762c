/*
 * Sends function-test requests to a serial ECU while holding the communication lock. Starting and
 * ending test mode look up named commands in the session model's function-test command list, and
 * only a confirmation counts. Each test item formats one 10-byte frame, and Confirms compares the
 * answer with it. SendDataTestValue sends the items in order and stops at the first one that
 * fails, leaving the error code SendSerialTest set.
 */
#include "protocols/serialline/SerialFunctionalTestDataHandler.h"

#include "model/KVTDataTestList.h"
#include "model/ModelParameter.h"
#include "platform/Sync.h"
#include "protocols/NamedTestCommand.h"
#include "protocols/serialline/SerialExchange.h"
#include "protocols/serialline/SerialPacket.h"
#include "session/SessionState.h"

namespace {

using serialline::EAnswer;

constexpr int kFrameSize = CSerialPacket::FRAME_SIZE;
// Bytes of the request a confirming answer repeats: all but the checksum characters.
constexpr int kRepeatedHead = 7;

CKVTCommandList* ModeCommands() {
    const CModelParameter* pModel = CModelParameter::GetSessionModel();
    const CKVTDataTestList* pList = pModel ? pModel->GetFunctionalTestDataTestList() : nullptr;
    // Null without a session model or without a function-test list.
    return pList ? pList->GetCommandList() : nullptr;
}

int SendModeCommand(const char16_t* pszName) {
    CScopedLock lock(CSessionState::Get().GetCommunicationLock());
    // Only a confirmation counts: a refusal or silence leaves the ECU where it was.
    return KVTSendDataTestValue(ModeCommands(), CString(pszName)) == TEST_COMMAND_CONFIRMED ? 1 : 0;
}

bool Confirms(const CByteArray& request, const BYTE* pAnswer, int nLength) {
    // The answer must be a whole frame. Bytes 0 to 6 and the final EOT byte must equal the
    // request's, while bytes 7 and 8 (the checksum characters) are not compared.
    if (nLength != kFrameSize) return false;
    for (int i = 0; i < kRepeatedHead; ++i)
        if (pAnswer[i] != request[i]) return false;
    return pAnswer[kFrameSize - 1] == request[kFrameSize - 1];
}

int SendSerialTest(CKVTDataNode* pCommand) {
    CSessionState& session = CSessionState::Get();
    // Cleared first, so a success leaves 0 and each failure below sets its own code.
    session.SetErrorCode(0);
    CByteArray request;
    // A test item that formats no whole request sends nothing.
    if (!pCommand || pCommand->FormatCommand(request) != kFrameSize || request.GetSize() != kFrameSize) {
        // Nothing was sent, yet the code is the same -1 as silence.
        session.SetErrorCode(-1);
        return 0;
    }
    BYTE answer[kFrameSize] = {};
    int nLength = 0;
    const EAnswer eAnswer = serialline::Exchange(request, answer, kFrameSize, nLength);
    if (eAnswer != EAnswer::Received) {
        serialline::ReportFailure(eAnswer);
        return 0;
    }
    if (Confirms(request, answer, nLength)) return 1;
    // An answer of the wrong length or with different head bytes gives 8.
    session.SetErrorCode(8);
    return 0;
}

}  // namespace

int CSerialFunctionalTestDataHandler::StartTestMode() { return SendModeCommand(FUNCTION_TEST_MODE_STARTING); }

int CSerialFunctionalTestDataHandler::EndTestMode() { return SendModeCommand(FUNCTION_TEST_MODE_ENDING); }

int CSerialFunctionalTestDataHandler::SendDataTestValue(CPtrArray& commands) {
    // The lock is held across the whole list, so no other exchange can come between two test
    // items.
    CScopedLock lock(CSessionState::Get().GetCommunicationLock());
    for (int i = 0; i < commands.GetSize(); ++i)
        if (!SendSerialTest(static_cast<CKVTDataNode*>(commands.GetAt(i)))) return 0;
    return 1;
}
