// CFunctionTestPageLogic: the function test page. The host starts the ECU's function-test
// mode, sends test items (each with the method the user chose, CKVTDataTestItem::
// SetCurrentMethod) as often as the user acts, and ends the mode.
//
// Each operation creates the function-test handler of the target protocol for its length;
// a protocol without one fails with error code CSessionState::ERROR_NO_PROTOCOL. Results
// are non-zero for success; a failure leaves its reason in the error code (-1 no answer
// or nothing to send, 7 refused, 8 not confirmed).
//
// The communication-busy flag is set from a successful start until the end of the mode;
// a failed start clears it again. One thread at a time (the host's). No state of its own.
#pragma once

#include "platform/Collections.h"
#include "platform/Export.h"
#include "protocols/FunctionalTestDataHandler.h"

class KVTLL_EXPORT CFunctionTestPageLogic {
public:
    // A new function-test handler of the target protocol (owned by the caller); null when
    // the protocol has none.
    CFunctionalTestDataHandler* CreateDataHandler() const;
    int StartTestMode();
    // Also clears the communication-busy flag, whatever the ECU answered.
    int EndTestMode();
    // commands: the test items (CKVTDataNode*) to send in order; the first one the ECU
    // does not confirm ends the call.
    int SendDataTestValue(CPtrArray& commands);
};
