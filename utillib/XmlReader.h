// CXmlReader: a cursor over one XML document.
//
// The cursor moves over elements only (text, comments and processing instructions are
// never stood on). After Open it stands on the document itself, so the first
// SetFirstChild reaches the root element. Next after the last sibling returns 0 and puts
// the cursor back on the parent: a recursive walk that reads a subtree with a
// SetFirstChild/Next loop ends standing on the element it started from, and the caller's
// own Next loop goes on from there.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/Collections.h"
#include "platform/String.h"

class CXmlAttributeNames;
class CXmlAttributeValues;

class CXmlReader {
public:
    CXmlReader();
    ~CXmlReader();
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    // Non-zero when the file was read as a well-formed document with a root element.
    int Open(const CString& path);
    // The same for a document held in memory (any encoding XML allows, detected).
    int OpenMemory(const void* data, size_t size);
    void Close();
    // Why the last Open or OpenMemory failed, for a person to act on: "not a regular file",
    // "no root element", or the parser's reason with its place ("line 3, column 7: ...");
    // empty after a success.
    const CString& GetError() const;

    int SetFirstChild();
    int Next();
    // Moves to the first element the expression selects, evaluated from the cursor (an
    // absolute path from the document); 0 and the cursor unmoved when nothing is selected
    // or the expression is not valid XPath.
    int SetCurrentNode(const CString& xpath);

    // Empty name and 0 while the cursor stands on the document.
    int GetNodeName(CString& name) const;
    // Empty text for an attribute the element does not have.
    CString GetAttribute(const CString& name) const;
    CString GetAttribute(const char16_t* pszName) const;
    CString GetAttribute(std::u16string_view name) const;
    int GetAttributes(CMapStringToString& attributes) const;
    // The values of the listed names in one pass over the element's attributes (see
    // XmlAttributeNames.h); valid until the cursor moves.
    void GetAttributes(const CXmlAttributeNames& names, CXmlAttributeValues& values) const;
    // The element's own text: its text and CDATA children joined in document order.
    int GetText(CString& text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
