// CProtocolFamilyTable: what each protocol family brings to a diagnosis: the reader of the
// ECU's identification, the connection-wide data handler and the handlers the pages create
// per operation.
//
// Every family registers itself from a file of its own folder, together with its model node
// classes (CModelNodeTable), so the manager creates them for the target protocol without
// knowing any family:
//
//     const bool registered = CProtocolFamilyTable::Register({
//         .nProtocol = KVT_PROTOCOL_CAN,
//         .pfnCreateIdentificationReader = [] () -> CIdentificationReader* { return new CCANIdentificationReader; },
//         .pfnCreateDataHandler = [] () -> CDataHandler* { return new CCANDataHandler; },
//         .pfnSetReestablishConnection = &SetReestablishConnection,
//         .pfnCreateDTCDataHandler = [] () -> CDTCDataHandler* { return new CCANDTCDataHandler; },
//     });
//
// Registration runs while the library loads; lookups come later, from any thread.
#pragma once

class CDataHandler;
class CDataListDataHandler;
class CDTCDataHandler;
class CDriveRecorderDataHandler;
class CFunctionalTestDataHandler;
class CModelParameter;
class CIdentificationReader;
class CRewriteModeDataHandler;

struct SProtocolFamily {
    int nProtocol;   // KVT_PROTOCOL
    // A new identification reader, owned by the caller; null while the family has none.
    CIdentificationReader* (*pfnCreateIdentificationReader)();
    // A new connection-wide data handler, owned by the caller.
    CDataHandler* (*pfnCreateDataHandler)();
    // Hands a handler made by pfnCreateDataHandler the manager's re-establishment of a broken
    // connection; null when the family's handler does not use it.
    void (*pfnSetReestablishConnection)(CDataHandler& handler, int (*pfnReestablish)()) = nullptr;
    // A new DTC handler for the session's model (DTC, freeze-data and history pages), owned
    // by the caller; null while the family has none.
    CDTCDataHandler* (*pfnCreateDTCDataHandler)() = nullptr;
    // A new drive-recorder handler (on-board snapshot page), owned by the caller; null when
    // the family's ECUs keep no drive recorder.
    CDriveRecorderDataHandler* (*pfnCreateDriveRecorderDataHandler)() = nullptr;
    // A new handler of the data-list pages for a CDataListDataHandler::EKind and a model
    // (null: the session's), owned by the caller; null for a kind the family does not serve.
    CDataListDataHandler* (*pfnCreateDataListDataHandler)(int nKind, CModelParameter* pModel) = nullptr;
    // A new handler of the function test page, owned by the caller; null while the family
    // has none.
    CFunctionalTestDataHandler* (*pfnCreateFunctionalTestDataHandler)() = nullptr;
    // A new handler of the rewrite-mode and maintenance-schedule pages, owned by the caller
    // (a family whose ECUs offer no rewriting gives the base, which reaches only the
    // settings store); null when the family serves neither page.
    CRewriteModeDataHandler* (*pfnCreateRewriteModeDataHandler)() = nullptr;
};

class CProtocolFamilyTable {
public:
    // Adds the family (a second registration of a protocol replaces the first). Always true,
    // so that a registration can initialise a constant.
    static bool Register(const SProtocolFamily& family);
    // The family of the protocol, or null when none registered.
    static const SProtocolFamily* Find(int nProtocol);
    // A new DTC handler of the protocol's family, owned by the caller; null when the
    // protocol has none.
    static CDTCDataHandler* CreateDTCDataHandler(int nProtocol);
    // A new drive-recorder handler of the protocol's family, owned by the caller; null when
    // the protocol has none.
    static CDriveRecorderDataHandler* CreateDriveRecorderDataHandler(int nProtocol);
    // A new data-list handler of that kind, owned by the caller; null when the protocol's
    // family has none.
    static CDataListDataHandler* CreateDataListDataHandler(int nProtocol, int nKind, CModelParameter* pModel);
    // A new function-test handler of the protocol's family, owned by the caller; null when
    // the protocol has none.
    static CFunctionalTestDataHandler* CreateFunctionalTestDataHandler(int nProtocol);
    // A new rewrite-mode handler of the protocol's family, owned by the caller; null when the
    // protocol has none.
    static CRewriteModeDataHandler* CreateRewriteModeDataHandler(int nProtocol);
};
