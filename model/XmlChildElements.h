// Walks the child elements of the element a CXmlReader stands on. Used by readers that
// take a section apart without building node objects (the language file's tables).
#pragma once

#include "platform/String.h"
#include "utillib/XmlReader.h"

// Calls visit(name) for each child element; the cursor stands on the child during the
// call and returns to the parent afterwards (the reader's own rule).
template <typename Visit>
void ForEachChildElement(CXmlReader& reader, Visit visit) {
    if (!reader.SetFirstChild()) return;
    CString strName;
    do {
        reader.GetNodeName(strName);
        visit(strName);
    } while (reader.Next());
}
