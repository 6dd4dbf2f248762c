// Arbitrary bytes as an XML document: opening and walking it must never crash or hang.
#include <cstddef>
#include <cstdint>

#include "utillib/XmlReader.h"

namespace {

void Walk(CXmlReader& reader, int depth) {
    if (!reader.SetFirstChild()) return;
    do {
        CString name, text;
        CMapStringToString attributes;
        reader.GetNodeName(name);
        reader.GetAttribute(u"Name");
        reader.GetAttributes(attributes);
        reader.GetText(text);
        if (depth < 64) Walk(reader, depth + 1);
    } while (reader.Next());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CXmlReader reader;
    if (!reader.OpenMemory(data, size)) return 0;
    Walk(reader, 0);
    reader.SetCurrentNode(u"//*[@Name]");
    Walk(reader, 0);
    return 0;
}
