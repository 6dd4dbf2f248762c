// The function-test handler of length-framed ECUs. Each test item is one request
//   70 06 SFT DID CC checksum
// answered 00 05 SFT status checksum: status 1 is done, status 2 still running (the
// request is sent once more and must then be done).
#pragma once

#include "protocols/FunctionalTestDataHandler.h"

class CFramedFunctionalTestDataHandler : public CFunctionalTestDataHandler {
public:
    // These ECUs take test requests at any time: there is no mode to enter or leave, so
    // nothing is sent and nothing can fail.
    int StartTestMode() override { return 1; }
    int EndTestMode() override { return 1; }
    // Error code after a failure: -1 no valid answer or nothing to send, 8 not done.
    int SendDataTestValue(CPtrArray& commands) override;
};
