// The CAN family: its model classes, identification reader, connection-wide data handler
// and page handlers.
#include "model/ModelNodeTable.h"
#include "protocols/ProtocolFamily.h"
#include "protocols/RewriteModeDataHandler.h"
#include "protocols/can/CANDTCDataHandler.h"
#include "protocols/can/CANDTCList.h"
#include "protocols/can/CANDataHandler.h"
#include "protocols/can/CANDataList.h"
#include "protocols/can/CANDataListDataHandler.h"
#include "protocols/can/CANDataTestList.h"
#include "protocols/can/CANFunctionalTestDataHandler.h"
#include "protocols/can/CANHistoryList.h"
#include "protocols/can/CANIdentificationReader.h"
#include "protocols/can/CANParameterItem.h"
#include "session/Protocol.h"
#include "utillib/XmlReader.h"

namespace {

// CAN data lists know whether the ECU broadcasts their values (the data list and the simple
// diagnosis) or is asked for them (the tables of the initial settings).
CKVTDataNode* CreateBroadcastList(CXmlReader&) { return new CCANDataList(1); }
// Both factories ignore the reader: the node path alone decides the flag, so DataList and
// SimpleDiagnosis share the broadcast list.
CKVTDataNode* CreateRequestedList(CXmlReader&) { return new CCANDataList(0); }

// Only a CAN data handler takes the reconnect callback; for any other handler the cast yields null
// and nothing changes.
void SetReestablishConnection(CDataHandler& handler, int (*pfnReestablish)()) {
    if (auto* pHandler = dynamic_cast<CCANDataHandler*>(&handler)) pHandler->SetReestablishConnection(pfnReestablish);
}

// Each CAN handler is built with a null first argument and the model; an unknown kind yields null,
// which the caller has to check.
CDataListDataHandler* CreateCANDataListDataHandler(int nKind, CModelParameter* pModel) {
    switch (nKind) {
    case CDataListDataHandler::KIND_DATA_LIST: return new CCANDataListDataHandler(nullptr, pModel);
    case CDataListDataHandler::KIND_SIMPLE_DIAGNOSIS: return new CCANSimpleDiagnosisDataHandler(nullptr, pModel);
    case CDataListDataHandler::KIND_INITIAL_SETTINGS: return new CCANInitialSettingsDataHandler(nullptr, pModel);
    default: return nullptr;
    }
}

// The registration runs during static initialisation, before main. Each node path of a CAN model
// file maps to the factory that builds its node, and the DTC list is the only one that reads an
// attribute (Type) from the reader.
const bool g_bCANModelRegistered = CModelNodeTable::RegisterFamily(
    KVT_PROTOCOL_CAN,
    {
        {u"DTCList", [](CXmlReader& reader) -> CKVTDataNode* { return new CCANDTCList(reader.GetAttribute(u"Type")); }},
        {u"HistoryList", [](CXmlReader&) -> CKVTDataNode* { return new CCANHistoryList; }},
        {u"General/ParameterList", [](CXmlReader&) -> CKVTDataNode* { return new CCANParameterList; }},
        {u"DataList", &CreateBroadcastList},
        {u"SimpleDiagnosis", &CreateBroadcastList},
        {u"InitialSettings/TableList", &CreateRequestedList},
        {u"FunctionTest/DataTestTableList", [](CXmlReader&) -> CKVTDataNode* { return new CCANDataTestList; }},
    });

// The designated initialisers name each factory slot of the CAN family under KVT_PROTOCOL_CAN, so
// a slot left out keeps its default.
const bool g_bCANFamilyRegistered = CProtocolFamilyTable::Register({
    .nProtocol = KVT_PROTOCOL_CAN,
    .pfnCreateIdentificationReader = []() -> CIdentificationReader* { return new CCANIdentificationReader; },
    .pfnCreateDataHandler = []() -> CDataHandler* { return new CCANDataHandler; },
    .pfnSetReestablishConnection = &SetReestablishConnection,
    .pfnCreateDTCDataHandler = []() -> CDTCDataHandler* { return new CCANDTCDataHandler; },
    .pfnCreateDataListDataHandler = &CreateCANDataListDataHandler,
    .pfnCreateFunctionalTestDataHandler = []() -> CFunctionalTestDataHandler* {
        return new CCANFunctionalTestDataHandler;
    },
    // The ECUs offer no rewriting: the dealer entries of the settings store only.
    .pfnCreateRewriteModeDataHandler = []() { return new CRewriteModeDataHandler; },
});

}  // namespace
