// The serial line family: its model classes and connection-wide data handler.
#include "model/ModelNodeTable.h"
#include "protocols/DataHandler.h"
#include "protocols/ProtocolFamily.h"
#include "protocols/serialline/SerialHistoryList.h"
#include "protocols/serialline/SerialParameterItem.h"
#include "session/Protocol.h"

namespace {

const bool g_bModelRegistered = CModelNodeTable::RegisterFamily(
    KVT_PROTOCOL_SERIAL,
    {
        {u"HistoryList", [](CXmlReader&) -> CKVTDataNode* { return new CSerialHistoryList; }},
        {u"General/ParameterList", [](CXmlReader&) -> CKVTDataNode* { return new CSerialParameterList; }},
    });

const bool g_bFamilyRegistered = CProtocolFamilyTable::Register({
    KVT_PROTOCOL_SERIAL,
    nullptr,   // no identification reader yet
    []() -> CDataHandler* { return new CDataHandler; },
});

}  // namespace
