#include "utillib/XmlReader.h"

#include "utillib/XmlAttributeNames.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace {

// Line ends are kept as written so that text written by CXmlWriter with "\r\n" in it
// reads back unchanged; whitespace-only text is kept when it is an element's only
// content (a value of blanks), and dropped between elements (indentation).
constexpr unsigned kParseOptions =
    (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata_single;

// "line L, column C: reason" for a parse error at byte offset of text (columns count bytes).
std::string PlacedError(std::string_view text, ptrdiff_t offset, const char* reason) {
    const size_t end = std::min(text.size(), static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)));
    const std::string_view before = text.substr(0, end);
    const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    const size_t lineStart = before.rfind('\n');
    const size_t column = end - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason;
}

pugi::xml_node FirstElement(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element) node = node.next_sibling();
    return node;
}

}  // namespace

struct CXmlReader::Impl {
    pugi::xml_document document;
    pugi::xml_node cursor;
    // The name and value of each attribute of the cursor's element, taken on the first
    // look-up there: readers ask an element for a dozen attributes, most of them absent.
    struct Attribute {
        SXmlNameKey key;
        const char* name;
        const char* value;
    };
    std::vector<Attribute> attributes;
    bool attributesTaken = false;
    CString error;   // why the last load failed

    void MoveTo(pugi::xml_node node) {
        cursor = node;
        attributesTaken = false;
    }

    // text: the bytes parsed, to place a parse error (empty: the error is given unplaced).
    int Loaded(const pugi::xml_parse_result& result, std::string_view text) {
        error.Empty();
        if (!result)
            error = CString::FromUtf8(text.empty() ? std::string(result.description())
                                                   : PlacedError(text, result.offset, result.description()));
        else if (!document.document_element())
            error = u"no root element";
        if (!error.IsEmpty()) {
            document.reset();
            MoveTo(document);
            return 0;
        }
        MoveTo(document);
        return 1;
    }

    // The value of the first attribute of that name, or null.
    const char* FindValue(std::u16string_view name) {
        if (!attributesTaken) {
            attributes.clear();
            for (pugi::xml_attribute attribute = cursor.first_attribute(); attribute;
                 attribute = attribute.next_attribute())
                attributes.push_back(Attribute{SXmlNameKey::Of(attribute.name()), attribute.name(), attribute.value()});
            attributesTaken = true;
        }
        const std::string utf8 = Utf16ToUtf8(name);
        const SXmlNameKey key = SXmlNameKey::Of(utf8.c_str());
        for (const Attribute& attribute : attributes)
            if (SXmlNameKey::Same(key, utf8.c_str(), attribute.key, attribute.name)) return attribute.value;
        return nullptr;
    }
};

CXmlReader::CXmlReader() : m_pImpl(std::make_unique<Impl>()) { m_pImpl->MoveTo(m_pImpl->document); }

CXmlReader::~CXmlReader() = default;

int CXmlReader::Open(const CString& path) {
    const std::string file = path.ToUtf8();
    // Only regular files: a folder or a device would be read as a file of absurd size or
    // block forever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        m_pImpl->document.reset();
        m_pImpl->MoveTo(m_pImpl->document);
        m_pImpl->error = u"not a regular file";
        return 0;
    }
    const pugi::xml_parse_result result = m_pImpl->document.load_file(file.c_str(), kParseOptions, pugi::encoding_auto);
    if (result || result.status == pugi::status_file_not_found || result.status == pugi::status_io_error)
        return m_pImpl->Loaded(result, std::string_view());
    // Only a file that did not parse is read a second time, to place the error.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return m_pImpl->Loaded(result, text);
}

int CXmlReader::OpenMemory(const void* data, size_t size) {
    return m_pImpl->Loaded(m_pImpl->document.load_buffer(data, size, kParseOptions, pugi::encoding_auto),
                           std::string_view(static_cast<const char*>(data), size));
}

const CString& CXmlReader::GetError() const { return m_pImpl->error; }

void CXmlReader::Close() {
    m_pImpl->error.Empty();
    m_pImpl->document.reset();
    m_pImpl->MoveTo(m_pImpl->document);
}

int CXmlReader::SetFirstChild() {
    const pugi::xml_node child = FirstElement(m_pImpl->cursor.first_child());
    if (!child) return 0;
    m_pImpl->MoveTo(child);
    return 1;
}

int CXmlReader::Next() {
    const pugi::xml_node cursor = m_pImpl->cursor;
    if (cursor.type() != pugi::node_element) return 0;
    const pugi::xml_node sibling = FirstElement(cursor.next_sibling());
    if (sibling) {
        m_pImpl->MoveTo(sibling);
        return 1;
    }
    m_pImpl->MoveTo(cursor.parent());
    return 0;
}

int CXmlReader::SetCurrentNode(const CString& xpath) {
    try {
        const pugi::xpath_node found = m_pImpl->cursor.select_node(xpath.ToUtf8().c_str());
        if (found.node().type() != pugi::node_element) return 0;   // also covers an attribute
        m_pImpl->MoveTo(found.node());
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
    // Converted into the same string each time: a walk reads every element name into one.
    name.SetUtf8(m_pImpl->cursor.name());
    return 1;
}

CString CXmlReader::GetAttribute(const CString& name) const { return GetAttribute(name.view()); }

CString CXmlReader::GetAttribute(const char16_t* pszName) const { return GetAttribute(std::u16string_view(pszName ? pszName : u"")); }

CString CXmlReader::GetAttribute(std::u16string_view name) const {
    CString value;
    if (const char* pszValue = m_pImpl->FindValue(name)) value.SetUtf8(pszValue);
    return value;
}

void CXmlReader::GetAttributes(const CXmlAttributeNames& names, CXmlAttributeValues& values) const {
    values.m_values.fill(nullptr);
    for (pugi::xml_attribute attribute = m_pImpl->cursor.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        const int nIndex = names.IndexOf(attribute.name());
        // The first of a repeated name counts, as for GetAttribute.
        if (nIndex >= 0 && !values.m_values[static_cast<size_t>(nIndex)])
            values.m_values[static_cast<size_t>(nIndex)] = attribute.value();
    }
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
