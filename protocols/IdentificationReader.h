// CIdentificationReader: reads the connected ECU's identification codes the way one
// protocol family asks for them. The start-up and the re-establishment of a connection
// create one reader for the target protocol, use it once and delete it.
#pragma once

class CDeviceInfo;

class CIdentificationReader {
public:
    CIdentificationReader() = default;
    CIdentificationReader(const CIdentificationReader&) = delete;
    CIdentificationReader& operator=(const CIdentificationReader&) = delete;

    // Asks the ECU for its identification and fills the codes of info (category code,
    // model and type codes, data version, as the protocol provides them): 1 on success,
    // 0 on failure.
    virtual int ReadDeviceInfo(CDeviceInfo& info) = 0;
    virtual ~CIdentificationReader() = default;
};

// A new reader for the protocol (1 serial line, 2 length-framed, 3 CAN), owned by the
// caller; null when no family registered a reader for it (see CProtocolFamilyTable).
CIdentificationReader* CreateIdentificationReader(int nProtocol);
