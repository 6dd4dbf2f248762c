#include "utillib/XmlReader.h"

#include <cstring>
#include <filesystem>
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

pugi::xml_node FirstElement(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element) node = node.next_sibling();
    return node;
}

// Names of the file formats are ASCII. Such a name is compared with pugixml's UTF-8 names
// in place (utf8 holds exactly ascii.size() bytes): converting it on every look-up cost
// more than the parse of the file itself.
bool EqualsAscii(const char* utf8, std::u16string_view ascii) {
    for (const char16_t ch : ascii)
        if (static_cast<unsigned char>(*utf8++) != ch) return false;
    return true;
}

// Converts into the string's own buffer: a walk reads every element name into the same
// string, which then keeps its room.
void AssignUtf8(std::u16string& text, const char* utf8) {
    size_t length = 0;
    for (; utf8[length]; ++length) {
        if (static_cast<unsigned char>(utf8[length]) >= 0x80) {
            text = Utf8ToUtf16(utf8);
            return;
        }
    }
    // ASCII: each byte is its code unit. Written in place: assigning the byte range would
    // build a temporary string first.
    text.resize(length);
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<unsigned char>(utf8[i]);
}

}  // namespace

struct CXmlReader::Impl {
    pugi::xml_document document;
    pugi::xml_node cursor;
    // The name and value of each attribute of the cursor's element, taken on the first
    // look-up there: readers ask an element for a dozen attributes, most of them absent.
    struct Attribute {
        const char* name;
        size_t nameLength;
        const char* value;
    };
    std::vector<Attribute> attributes;
    bool attributesTaken = false;

    void MoveTo(pugi::xml_node node) {
        cursor = node;
        attributesTaken = false;
    }

    int Loaded(const pugi::xml_parse_result& result) {
        if (!result || !document.document_element()) {
            document.reset();
            MoveTo(document);
            return 0;
        }
        MoveTo(document);
        return 1;
    }

    // The value of the first attribute of that name, or null.
    const char* FindValue(const char16_t* pszName) {
        if (!attributesTaken) {
            attributes.clear();
            for (pugi::xml_attribute attribute = cursor.first_attribute(); attribute;
                 attribute = attribute.next_attribute())
                attributes.push_back(Attribute{attribute.name(), std::strlen(attribute.name()), attribute.value()});
            attributesTaken = true;
        }
        size_t length = 0;
        bool bAscii = true;
        for (; pszName[length]; ++length) bAscii = bAscii && pszName[length] < 0x80;
        const std::u16string_view name(pszName, length);
        if (bAscii) {
            for (const Attribute& attribute : attributes)
                if (attribute.nameLength == name.size() && EqualsAscii(attribute.name, name)) return attribute.value;
            return nullptr;
        }
        const std::string utf8 = Utf16ToUtf8(name);
        for (const Attribute& attribute : attributes)
            if (utf8 == attribute.name) return attribute.value;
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
    if (!std::filesystem::is_regular_file(file, error)) return m_pImpl->Loaded(pugi::xml_parse_result());
    return m_pImpl->Loaded(m_pImpl->document.load_file(file.c_str(), kParseOptions, pugi::encoding_auto));
}

int CXmlReader::OpenMemory(const void* data, size_t size) {
    return m_pImpl->Loaded(m_pImpl->document.load_buffer(data, size, kParseOptions, pugi::encoding_auto));
}

void CXmlReader::Close() {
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
    AssignUtf8(name.str(), m_pImpl->cursor.name());
    return 1;
}

CString CXmlReader::GetAttribute(const CString& name) const { return GetAttribute(name.GetString()); }

CString CXmlReader::GetAttribute(const char16_t* pszName) const {
    CString value;
    if (const char* pszValue = m_pImpl->FindValue(pszName ? pszName : u"")) AssignUtf8(value.str(), pszValue);
    return value;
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
