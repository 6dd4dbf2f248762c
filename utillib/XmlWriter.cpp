/*
 * Builds an XML document in memory as elements, attributes and text are added, and writes it out
 * in one piece on Close, through a file replacement begun by Open. Calls go Open, then StartTag,
 * Attribute, Text and EndTag, then Close; the destructor also closes. current follows the
 * innermost open element, and startTagOpen allows Attribute only until text or a close of the
 * start tag.
 */
#include "utillib/XmlWriter.h"

#include <sstream>
#include <string>
#include <sys/stat.h>

#include <pugixml.hpp>

#include "platform/TextFile.h"

namespace {

constexpr mode_t kNewFileMode = 0644;

mode_t ModeToKeep(const std::string& path) {
    struct stat st {};
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file type; a
    // path that cannot be stat'ed gets 0644.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : kNewFileMode;
}

}  // namespace

struct CXmlWriter::Impl {
    int options = 0;
    CFileReplacement file;
    pugi::xml_document document;
    pugi::xml_node current;          // innermost open element, or the document
    bool startTagOpen = false;       // attributes may still be added to current
};

CXmlWriter::CXmlWriter(int nOptions) : m_pImpl(std::make_unique<Impl>()) {
    m_pImpl->options = nOptions;
    m_pImpl->current = m_pImpl->document;
}

CXmlWriter::~CXmlWriter() { Close(); }

int CXmlWriter::Open(const CString& path) {
    // A document still open is written and committed before the new one starts.
    Close();
    const std::string native = path.ToUtf8();
    return m_pImpl->file.Begin(native, ModeToKeep(native)) == 0;
}

int CXmlWriter::Close() {
    Impl& impl = *m_pImpl;
    if (!impl.file.IsOpen()) return 0;
    // The declaration is prepended only at save time, so it comes before the root element whatever
    // was written.
    pugi::xml_node declaration = impl.document.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";

    std::ostringstream out;
    // Bit 1 of the options selects tab indentation; otherwise no whitespace is added.
    const unsigned flags = (impl.options & 1) ? pugi::format_indent : pugi::format_raw;
    impl.document.save(out, "\t", flags, pugi::encoding_utf8);
    impl.file.Write(out.str());
    // The document is reset whether or not Commit succeeds.
    const bool written = impl.file.Commit() == 0;
    impl.document.reset();
    impl.current = impl.document;
    impl.startTagOpen = false;
    return written;
}

int CXmlWriter::Tag(const CString& name) {
    if (!StartTag(name)) return 0;
    return CloseStartTag(0);
}

int CXmlWriter::StartTag(const CString& name) {
    Impl& impl = *m_pImpl;
    if (!impl.file.IsOpen() || name.IsEmpty()) return 0;
    // One top element only: a second one would not be a document any more.
    if (impl.current == impl.document && impl.document.document_element()) return 0;
    impl.current = impl.current.append_child(name.ToUtf8().c_str());
    impl.startTagOpen = true;
    return 1;
}

int CXmlWriter::Attribute(const CString& name, const CString& value) {
    Impl& impl = *m_pImpl;
    if (!impl.startTagOpen || name.IsEmpty()) return 0;
    const std::string key = name.ToUtf8();
    pugi::xml_attribute attribute = impl.current.attribute(key.c_str());
    // A repeated attribute name overwrites the earlier value instead of adding a second attribute.
    if (!attribute) attribute = impl.current.append_attribute(key.c_str());
    return attribute.set_value(value.ToUtf8().c_str());
}

int CXmlWriter::CloseStartTag(int) {
    const bool wasOpen = m_pImpl->startTagOpen;
    m_pImpl->startTagOpen = false;
    return wasOpen;
}

int CXmlWriter::Text(const CString& text, int nLength) {
    Impl& impl = *m_pImpl;
    if (impl.current.type() != pugi::node_element) return 0;
    impl.startTagOpen = false;
    const CString content = nLength < 0 ? text : text.Left(nLength);
    if (content.IsEmpty()) return 1;
    // Adjacent pieces of text go into one text node, as a reader will see them.
    pugi::xml_node last = impl.current.last_child();
    if (last.type() != pugi::node_pcdata) last = impl.current.append_child(pugi::node_pcdata);
    // Text("a") followed by Text("b") leaves one text node holding "ab".
    return last.set_value((std::string(last.value()) + content.ToUtf8()).c_str());
}

int CXmlWriter::PutString(const CString& text, int nLength) { return Text(text, nLength); }

int CXmlWriter::EndTag() {
    Impl& impl = *m_pImpl;
    if (impl.current.type() != pugi::node_element) return 0;
    // After the root's EndTag, current is the document, so Text and EndTag return 0 and StartTag
    // refuses a second root.
    impl.current = impl.current.parent();
    impl.startTagOpen = false;
    return 1;
}
