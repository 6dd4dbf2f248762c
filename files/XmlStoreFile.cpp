#include "files/XmlStoreFile.h"

#include "model/KVTXmlNode.h"
#include "platform/FileSystem.h"
#include "utillib/XmlReader.h"
#include "utillib/XmlWriter.h"

namespace {

constexpr int kWriterOptions = 63;

}  // namespace

int ReadXmlStore(CKVTXmlNode& root, const CString& path) {
    CXmlReader reader;
    if (!reader.Open(path)) return 0;
    // What is held goes: reading the same file twice must not hold (and save) it twice.
    root.RemoveAllChild();
    if (reader.SetFirstChild()) root.ReadXml(&reader);
    return 1;
}

int WriteXmlStore(const CString& path, const char16_t* rootName, const std::function<void(CXmlWriter&)>& writeChildren) {
    const int slash = path.ReverseFind(u'/');
    if (slash > 0) CreateFolder(path.Left(slash));
    CXmlWriter writer(kWriterOptions);
    if (!writer.Open(path)) return 0;
    writer.Tag(rootName);
    writeChildren(writer);
    writer.EndTag();
    return writer.Close();
}
