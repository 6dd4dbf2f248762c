// CFunctionalTestDataHandler: what the function test page asks of a protocol's handler.
// The page creates one per operation and deletes it afterwards. Each operation returns
// non-zero for success and leaves the reason of a failure in the manager's error code.
#pragma once

#include "platform/Collections.h"
#include "platform/Export.h"

class KVTLL_EXPORT CFunctionalTestDataHandler {
public:
    CFunctionalTestDataHandler() = default;
    virtual ~CFunctionalTestDataHandler() = default;
    CFunctionalTestDataHandler(const CFunctionalTestDataHandler&) = delete;
    CFunctionalTestDataHandler& operator=(const CFunctionalTestDataHandler&) = delete;

    // Puts the ECU into function-test mode.
    virtual int StartTestMode() = 0;
    // Takes the ECU out of function-test mode.
    virtual int EndTestMode() = 0;
    // Sends the test items (CKVTDataNode*, each with its chosen method) in order; stops at
    // the first one the ECU does not confirm. An empty array succeeds without a request.
    virtual int SendDataTestValue(CPtrArray& commands) = 0;
};
