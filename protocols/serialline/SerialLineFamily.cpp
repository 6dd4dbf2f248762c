// The serial line family: its model classes, identification reader and connection-wide data
// handler.
#include "model/ModelNodeTable.h"
#include "protocols/DataHandler.h"
#include "protocols/ProtocolFamily.h"
#include "protocols/serialline/SerialDTCList.h"
#include "protocols/serialline/SerialHistoryList.h"
#include "protocols/serialline/SerialIdentificationReader.h"
#include "protocols/serialline/SerialParameterItem.h"
#include "session/Protocol.h"
#include "utillib/XmlReader.h"

namespace {

const bool g_bModelRegistered = CModelNodeTable::RegisterFamily(
    KVT_PROTOCOL_SERIAL,
    {
        {u"DTCList",
         [](CXmlReader& reader) -> CKVTDataNode* { return new CSerialDTCList(reader.GetAttribute(u"Type")); }},
        {u"HistoryList", [](CXmlReader&) -> CKVTDataNode* { return new CSerialHistoryList; }},
        {u"General/ParameterList", [](CXmlReader&) -> CKVTDataNode* { return new CSerialParameterList; }},
    });

const bool g_bFamilyRegistered = CProtocolFamilyTable::Register({
    KVT_PROTOCOL_SERIAL,
    []() -> CIdentificationReader* { return new CSerialIdentificationReader; },
    []() -> CDataHandler* { return new CDataHandler; },
});

}  // namespace
