// The function-test handler of serial-line ECUs. Test mode starts and ends with the named
// commands of the function-test list's command list; each test item is one 10-byte
// request that the ECU confirms by repeating it (its checksum characters may differ).
#pragma once

#include "protocols/FunctionalTestDataHandler.h"

class CSerialFunctionalTestDataHandler : public CFunctionalTestDataHandler {
public:
    // 1 only when the ECU confirmed the mode command; the error code tells why not.
    int StartTestMode() override;
    int EndTestMode() override;
    // Error code after a failure: -1 no answer or nothing to send, 7 refused, 8 not
    // confirmed.
    int SendDataTestValue(CPtrArray& commands) override;
};
