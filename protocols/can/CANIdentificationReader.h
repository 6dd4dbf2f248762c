// CCANIdentificationReader: asks a CAN ECU for its device code (a request batch named
// "DeviceCode" with one request on 0x7C0, answered on 0x7B0) under the manager's
// communication lock.
#pragma once

#include "protocols/IdentificationReader.h"

class CCANIdentificationReader : public CIdentificationReader {
public:
    // Category, model and type codes from answer bytes 3 to 7: 1; 0 when no answer came.
    int ReadDeviceInfo(CDeviceInfo& info) override;
};
