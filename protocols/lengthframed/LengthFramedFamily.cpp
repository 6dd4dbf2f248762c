// The length-framed family: its model classes and connection-wide data handler.
#include "model/DTCList.h"
#include "model/HistoryList.h"
#include "model/ModelNodeTable.h"
#include "model/ModelParameter.h"
#include "model/RewriteParameterList.h"
#include "protocols/DataHandler.h"
#include "protocols/ProtocolFamily.h"
#include "session/Protocol.h"
#include "utillib/XmlReader.h"

namespace {

// The family knows two kinds of DTC list only.
CKVTDataNode* CreateDTCList(CXmlReader& reader) {
    const CString strType = reader.GetAttribute(u"Type");
    if (strType != CModelParameter::TYPE_PERSISTENT && strType != u"Volatile") return nullptr;
    return new CDTCList(strType);
}

const bool g_bModelRegistered = CModelNodeTable::RegisterFamily(
    KVT_PROTOCOL_FRAMED,
    {
        {u"DTCList", &CreateDTCList},
        {u"DriveRecorder", [](CXmlReader&) -> CKVTDataNode* { return new CHistoryList; }},
        {u"RewriteMode/ParameterList", [](CXmlReader&) -> CKVTDataNode* { return new CRewriteParameterList; }},
        {u"MaintananceScheduleList/ParameterList",
         [](CXmlReader&) -> CKVTDataNode* { return new CMaintenanceScheduleParameterList; }},
    });

const bool g_bFamilyRegistered = CProtocolFamilyTable::Register({
    KVT_PROTOCOL_FRAMED,
    nullptr,   // no identification reader yet
    []() -> CDataHandler* { return new CDataHandler; },
});

}  // namespace
