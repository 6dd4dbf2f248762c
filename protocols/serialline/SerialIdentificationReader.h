// CSerialIdentificationReader: asks a serial-line ECU for its information block (request
// C A 00 00) and reads the identification codes from it. Whether the answer repeats the
// request's header tells the serial device whether to check every later answer for it.
#pragma once

#include "protocols/IdentificationReader.h"

class CSerialIdentificationReader : public CIdentificationReader {
public:
    // Category code, model codes and type codes from the two-character hexadecimal fields
    // at bytes 5-6, 7-8, 9-10, 11-12 and 13-14 of the 40-byte answer; the data version is
    // 0. 1 on success; 0 when no answer, a refusal (error code 7) or an answer too short
    // or not hexadecimal where the codes are came back.
    int ReadDeviceInfo(CDeviceInfo& info) override;
};
