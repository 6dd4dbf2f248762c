// The length-framed family: its model classes, identification reader, connection-wide data
// handler, DTC, drive-recorder, data-list (live data, simple diagnosis, initial settings)
// and rewrite-mode handlers.
#include "model/DTCList.h"
#include "model/HistoryList.h"
#include "model/KVTDataList.h"
#include "model/KVTDataTestList.h"
#include "model/ModelNodeTable.h"
#include "model/ParameterList.h"
#include "model/RewriteParameterList.h"
#include "protocols/DataHandler.h"
#include "protocols/ProtocolFamily.h"
#include "protocols/lengthframed/FramedDTCDataHandler.h"
#include "protocols/lengthframed/FramedDriveRecorderDataHandler.h"
#include "protocols/lengthframed/FramedDataListDataHandler.h"
#include "protocols/lengthframed/FramedFunctionalTestDataHandler.h"
#include "protocols/lengthframed/FramedIdentificationReader.h"
#include "protocols/lengthframed/FramedRewriteModeDataHandler.h"
#include "protocols/lengthframed/FramedSections.h"
#include "session/Protocol.h"
#include "utillib/XmlReader.h"

namespace {

// Only DTC lists read an attribute. Their Type decides whether framed::NewDTCList builds a list or
// returns null.
CKVTDataNode* CreateDTCList(CXmlReader& reader) { return framed::NewDTCList(reader.GetAttribute(u"Type")); }
// The reader goes unused because these sections need no attribute to pick their class.
// DriveRecorder is registered with this same creator, so drive-recorder sections also become
// framed history lists.
CKVTDataNode* CreateHistoryList(CXmlReader&) { return framed::NewHistoryList(); }
CKVTDataNode* CreateDataList(CXmlReader&) { return framed::NewDataList(); }
CKVTDataNode* CreateDataTestList(CXmlReader&) { return framed::NewDataTestList(); }

// This runs during the dynamic initialisation of this translation unit, and the bool only holds
// RegisterFamily's result. Keys are section paths. DataList, SimpleDiagnosis and
// InitialSettings/TableList share one data-list creator. Both DataTestTableList paths share the
// test-list creator. The two ParameterList paths under RewriteMode and the schedule list build
// model-side lists rather than framed ones.
const bool g_bFramedModelRegistered = CModelNodeTable::RegisterFamily(
    KVT_PROTOCOL_FRAMED,
    {
        {u"DTCList", &CreateDTCList},
        {u"HistoryList", &CreateHistoryList},
        {u"General/ParameterList", [](CXmlReader&) -> CKVTDataNode* { return framed::NewParameterList(); }},
        {u"DataList", &CreateDataList},
        {u"SimpleDiagnosis", &CreateDataList},
        {u"InitialSettings/TableList", &CreateDataList},
        {u"InitialSettings/DataTestTableList", &CreateDataTestList},
        {u"FunctionTest/DataTestTableList", &CreateDataTestList},
        {u"DriveRecorder", &CreateHistoryList},
        {u"RewriteMode/ParameterList", [](CXmlReader&) -> CKVTDataNode* { return new CRewriteParameterList; }},
        {u"MaintananceScheduleList/ParameterList",
         [](CXmlReader&) -> CKVTDataNode* { return new CMaintenanceScheduleParameterList; }},
    });

// Maps a data-list kind to its framed handler, passing the model on. Any kind other than the three
// listed yields null.
CDataListDataHandler* CreateFramedDataListDataHandler(int nKind, CModelParameter* pModel) {
    switch (nKind) {
    case CDataListDataHandler::KIND_DATA_LIST: return new CFramedDataListDataHandler(pModel);
    case CDataListDataHandler::KIND_SIMPLE_DIAGNOSIS: return new CFramedSimpleDiagnosisDataHandler(pModel);
    case CDataListDataHandler::KIND_INITIAL_SETTINGS: return new CFramedInitialSettingsDataHandler(pModel);
    default: return nullptr;
    }
}

// The designated initialisers name each factory slot of the record. Any member not named here gets
// its default member initialiser or is value-initialised. The connection-wide data handler is the
// plain CDataHandler base, not a framed subclass.
const bool g_bFramedFamilyRegistered = CProtocolFamilyTable::Register({
    .nProtocol = KVT_PROTOCOL_FRAMED,
    .pfnCreateIdentificationReader = []() -> CIdentificationReader* { return new CFramedIdentificationReader; },
    .pfnCreateDataHandler = []() -> CDataHandler* { return new CDataHandler; },
    .pfnCreateDTCDataHandler = []() -> CDTCDataHandler* { return new CFramedDTCDataHandler; },
    .pfnCreateDriveRecorderDataHandler = []() -> CDriveRecorderDataHandler* {
        return new CFramedDriveRecorderDataHandler;
    },
    .pfnCreateDataListDataHandler = &CreateFramedDataListDataHandler,
    .pfnCreateFunctionalTestDataHandler = []() -> CFunctionalTestDataHandler* {
        return new CFramedFunctionalTestDataHandler;
    },
    .pfnCreateRewriteModeDataHandler = []() -> CRewriteModeDataHandler* { return new CFramedRewriteModeDataHandler; },
});

}  // namespace
