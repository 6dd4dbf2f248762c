#include "utillib/XmlReader.h"

#include <filesystem>

#include <pugixml.hpp>

namespace {

// Line ends are kept as written so that text written by CXmlWriter with "\r\n" in it
// reads back unchanged; whitespace-only text is kept when it is an element's only
// content (a value of blanks), and dropped between elements (indentation).
constexpr unsigned kParseOptions =
    (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata_single;

pugi::xml_node FirstElement(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element) node = node.next_sibling();
    return node;
}

}  // namespace

struct CXmlReader::Impl {
    pugi::xml_document document;
    pugi::xml_node cursor;

    int Loaded(const pugi::xml_parse_result& result) {
        if (!result || !document.document_element()) {
            document.reset();
            cursor = document;
            return 0;
        }
        cursor = document;
        return 1;
    }
};

CXmlReader::CXmlReader() : m_pImpl(std::make_unique<Impl>()) { m_pImpl->cursor = m_pImpl->document; }

CXmlReader::~CXmlReader() = default;

int CXmlReader::Open(const CString& path) {
    const std::string file = path.ToUtf8();
    // Only regular files: a folder or a device would be read as a file of absurd size or
    // block forever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return m_pImpl->Loaded(pugi::xml_parse_result());
    return m_pImpl->Loaded(m_pImpl->document.load_file(file.c_str(), kParseOptions, pugi::encoding_auto));
}

int CXmlReader::OpenMemory(const void* data, size_t size) {
    return m_pImpl->Loaded(m_pImpl->document.load_buffer(data, size, kParseOptions, pugi::encoding_auto));
}

void CXmlReader::Close() {
    m_pImpl->document.reset();
    m_pImpl->cursor = m_pImpl->document;
}

int CXmlReader::SetFirstChild() {
    const pugi::xml_node child = FirstElement(m_pImpl->cursor.first_child());
    if (!child) return 0;
    m_pImpl->cursor = child;
    return 1;
}

int CXmlReader::Next() {
    pugi::xml_node& cursor = m_pImpl->cursor;
    if (cursor.type() != pugi::node_element) return 0;
    const pugi::xml_node sibling = FirstElement(cursor.next_sibling());
    if (sibling) {
        cursor = sibling;
        return 1;
    }
    cursor = cursor.parent();
    return 0;
}

int CXmlReader::SetCurrentNode(const CString& xpath) {
    try {
        const pugi::xpath_node found = m_pImpl->cursor.select_node(xpath.ToUtf8().c_str());
        if (found.node().type() != pugi::node_element) return 0;   // also covers an attribute
        m_pImpl->cursor = found.node();
        return 1;
    } catch (const pugi::xpath_exception&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CXmlReader::GetNodeName(CString& name) const {
    if (m_pImpl->cursor.type() != pugi::node_element) {
        name.Empty();
        return 0;
    }
    name = CString::FromUtf8(m_pImpl->cursor.name());
    return 1;
}

CString CXmlReader::GetAttribute(const CString& name) const {
    const pugi::xml_attribute attribute = m_pImpl->cursor.attribute(name.ToUtf8().c_str());
    return attribute ? CString::FromUtf8(attribute.value()) : CString();
}

int CXmlReader::GetAttributes(CMapStringToString& attributes) const {
    for (const pugi::xml_attribute attribute : m_pImpl->cursor.attributes())
        attributes.SetAt(CString::FromUtf8(attribute.name()), CString::FromUtf8(attribute.value()));
    return 1;
}

int CXmlReader::GetText(CString& text) const {
    std::string joined;
    for (const pugi::xml_node child : m_pImpl->cursor.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) joined += child.value();
    text = CString::FromUtf8(joined);
    return 1;
}
