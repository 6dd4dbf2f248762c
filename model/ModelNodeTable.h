// CModelNodeTable: which class reads each list of a model definition, per protocol family.
//
// Every protocol family registers itself here with the node classes of its own (its
// section lists, and through them its groups and items); the model loader asks the table by
// target protocol and element, so the model needs no family. A family that registers no
// class for an element gets the common class; a protocol no family registered gets no list.
//
// Keys name the element the list is read from: the section ("DTCList", "DriveRecorder"),
// or the section and the list inside it ("General/ParameterList",
// "InitialSettings/TableList"). A family registers from a file of its own folder:
//
//     const bool registered = CModelNodeTable::RegisterFamily(KVT_PROTOCOL_CAN, {
//         {u"DTCList", [](CXmlReader& r) -> CKVTDataNode* { return new CCANDTCList(r.GetAttribute(u"Type")); }},
//         {u"HistoryList", [](CXmlReader&) -> CKVTDataNode* { return new CCANHistoryList; }},
//     });
//
// Registration runs while the library loads; lookups come later, from any thread.
#pragma once

#include <initializer_list>

#include "platform/String.h"

class CKVTDataNode;
class CXmlReader;

class CModelNodeTable {
public:
    // A new node (no reference taken yet) for the element the reader stands on; null when the
    // family reads no list there (a kind of list it does not know).
    using Factory = CKVTDataNode* (*)(CXmlReader& reader);
    struct SEntry {
        const char16_t* pszKey;
        Factory pfnCreate;
    };

    // Adds a family and its classes; a second registration of a key replaces the first.
    // Always true, so that a registration can initialise a constant.
    static bool RegisterFamily(int nProtocol, std::initializer_list<SEntry> entries);
    // True when a family registered for the protocol.
    static bool HasFamily(int nProtocol);
    // The family's class for the key, or null when it registered none.
    static Factory Find(int nProtocol, const char16_t* pszKey);
};
