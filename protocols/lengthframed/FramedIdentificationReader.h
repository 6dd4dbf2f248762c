// CFramedIdentificationReader: asks a length-framed ECU for its identification (request
// 70 05 71 00 1A) through the device manager.
#pragma once

#include "core/IdentificationReader.h"

class CFramedIdentificationReader : public CIdentificationReader {
public:
    // Category, model and type codes and the data version (code and "%02d" text) from
    // answer bytes 4 to 9: 1; 0 when no whole, checked answer came.
    int ReadDeviceInfo(CDeviceInfo& info) override;
};
