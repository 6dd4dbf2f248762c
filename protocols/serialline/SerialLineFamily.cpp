// The serial line family: its model classes (function tests included), identification
// reader, connection-wide data handler and DTC handlers.
#include "model/ModelNodeTable.h"
#include "model/ModelParameter.h"
#include "protocols/DataHandler.h"
#include "protocols/ProtocolFamily.h"
#include "protocols/RewriteModeDataHandler.h"
#include "protocols/serialline/SerialDTCDataHandler.h"
#include "protocols/serialline/SerialDTCList.h"
#include "protocols/serialline/SerialDataListDataHandler.h"
#include "protocols/serialline/SerialDataTestList.h"
#include "protocols/serialline/SerialFunctionalTestDataHandler.h"
#include "protocols/serialline/SerialHistoryList.h"
#include "protocols/serialline/SerialIdentificationReader.h"
#include "protocols/serialline/SerialParameterItem.h"
#include "session/Protocol.h"
#include "utillib/XmlReader.h"

namespace {

// Registered during static initialisation: the node class the serial family makes for each model
// path. The DTC list gets the node's "Type" attribute in its constructor.
const bool g_bSerialModelRegistered = CModelNodeTable::RegisterFamily(
    KVT_PROTOCOL_SERIAL,
    {
        {u"DTCList",
         [](CXmlReader& reader) -> CKVTDataNode* { return new CSerialDTCList(reader.GetAttribute(u"Type")); }},
        {u"HistoryList", [](CXmlReader&) -> CKVTDataNode* { return new CSerialHistoryList; }},
        {u"General/ParameterList", [](CXmlReader&) -> CKVTDataNode* { return new CSerialParameterList; }},
        {u"FunctionTest/DataTestTableList", [](CXmlReader&) -> CKVTDataNode* { return new CSerialDataTestList; }},
    });

// Models of format version "1.1" keep their history in a layout of their own.
CDTCDataHandler* CreateDTCDataHandler() {
    // Decided when the handler is made, from the session model at that moment. Without a session
    // model the plain handler is used.
    const CModelParameter* pModel = CModelParameter::GetSessionModel();
    if (pModel && pModel->GetFormatVersion().EqualsNoCase(u"1.1")) return new CSerialSnowblowerDTCDataHandler;
    return new CSerialDTCDataHandler;
}

// Unknown kinds give null. Each handler gets the model passed in, and the derived ones take their
// list from it.
CDataListDataHandler* CreateSerialDataListDataHandler(int nKind, CModelParameter* pModel) {
    switch (nKind) {
    case CDataListDataHandler::KIND_DATA_LIST: return new CSerialDataListDataHandler(pModel);
    case CDataListDataHandler::KIND_SIMPLE_DIAGNOSIS: return new CSerialSimpleDiagnosisDataHandler(pModel);
    case CDataListDataHandler::KIND_INITIAL_SETTINGS: return new CSerialInitialSettingsDataHandler(pModel);
    default: return nullptr;
    }
}

// Each factory is named by a designated initialiser. The connection-wide data handler is the base
// CDataHandler, with no serial subclass.
const bool g_bSerialFamilyRegistered = CProtocolFamilyTable::Register({
    .nProtocol = KVT_PROTOCOL_SERIAL,
    .pfnCreateIdentificationReader = []() -> CIdentificationReader* { return new CSerialIdentificationReader; },
    .pfnCreateDataHandler = []() -> CDataHandler* { return new CDataHandler; },
    .pfnCreateDTCDataHandler = &CreateDTCDataHandler,
    .pfnCreateDataListDataHandler = &CreateSerialDataListDataHandler,
    .pfnCreateFunctionalTestDataHandler = []() -> CFunctionalTestDataHandler* {
        return new CSerialFunctionalTestDataHandler;
    },
    // The ECUs offer no rewriting: the dealer entries of the settings store only.
    .pfnCreateRewriteModeDataHandler = []() { return new CRewriteModeDataHandler; },
});

}  // namespace
