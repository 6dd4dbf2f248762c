// The function-test handler of CAN ECUs. Each test item is one request on 0x7C0 (the
// item's FormatCommand), sent as the single message of a batch "FunctionTest"; the ECU
// answers on the identifier the item's test group registered (its Rec_ID), repeating
// the request's payload.
#pragma once

#include "protocols/FunctionalTestDataHandler.h"

class CCANFunctionalTestDataHandler : public CFunctionalTestDataHandler {
public:
    // These ECUs take test requests at any time: there is no mode to enter or leave, so
    // nothing is sent and nothing can fail.
    int StartTestMode() override { return 1; }
    int EndTestMode() override { return 1; }
    // Each batch runs under the communication lock. Error code after a failure: -1 no
    // answer, nothing to send or the lock not had in time; 8 an answer that does not
    // repeat the request.
    int SendDataTestValue(CPtrArray& commands) override;
};
