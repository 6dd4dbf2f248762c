#include "pages/FunctionTestPageLogic.h"

#include <memory>

#include "comm/DeviceManager.h"
#include "protocols/ProtocolFamily.h"
#include "session/SessionState.h"

namespace {

// The handler of one operation, with the operation's common start: the error code reset
// and the debug log told the screen. Null (error code ERROR_NO_PROTOCOL) when the target
// protocol has none.
std::unique_ptr<CFunctionalTestDataHandler> BeginOperation(const CFunctionTestPageLogic& page) {
    CSessionState& session = CSessionState::Get();
    session.SetErrorCode(0);
    CDeviceManager::GetInstance()->SetActivScreen(u"Function Test");
    std::unique_ptr<CFunctionalTestDataHandler> handler(page.CreateDataHandler());
    if (!handler) session.SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
    return handler;
}

}  // namespace

CFunctionalTestDataHandler* CFunctionTestPageLogic::CreateDataHandler() const {
    return CProtocolFamilyTable::CreateFunctionalTestDataHandler(CSessionState::Get().GetTargetProtocol());
}

int CFunctionTestPageLogic::StartTestMode() {
    CSessionState& session = CSessionState::Get();
    session.SetCommunicationBusy(1);
    const auto handler = BeginOperation(*this);
    const int nResult = handler ? handler->StartTestMode() : 0;
    // The mode keeps the line busy until it ends; a mode that did not start does not.
    session.SetCommunicationBusy(nResult ? 1 : 0);
    return nResult;
}

int CFunctionTestPageLogic::EndTestMode() {
    const auto handler = BeginOperation(*this);
    const int nResult = handler ? handler->EndTestMode() : 0;
    CSessionState::Get().SetCommunicationBusy(0);
    return nResult;
}

int CFunctionTestPageLogic::SendDataTestValue(CPtrArray& commands) {
    const auto handler = BeginOperation(*this);
    return handler ? handler->SendDataTestValue(commands) : 0;
}
