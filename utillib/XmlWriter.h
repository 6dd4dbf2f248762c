// CXmlWriter: writes one XML file, element by element.
//
// The elements are collected and the file is written, UTF-8 with a declaration, when
// the writer is closed (Close or the destructor). Markup characters in attribute values
// and text are escaped, so CXmlReader reads back exactly the elements, attributes and
// text that were written, line ends and non-ASCII characters included.
//
// The document goes to a temporary file beside the destination, which replaces the old
// file only once it is completely written: a write that fails or never finishes (a full
// disk, a crash) leaves the old file as it was.
#pragma once

#include <memory>

#include "platform/String.h"

class CXmlWriter {
public:
    // Option bit 0: indent nested elements, one per line (callers pass 63).
    explicit CXmlWriter(int nOptions);
    ~CXmlWriter();
    CXmlWriter(const CXmlWriter&) = delete;
    CXmlWriter& operator=(const CXmlWriter&) = delete;

    // Creates the temporary file beside path (its folder must exist); non-zero on success.
    // A new file gets mode 0644, a replaced one keeps its mode.
    int Open(const CString& path);
    // Writes the document and puts it in the place of the file; non-zero when everything
    // was written and the file replaced, 0 (old file unchanged) otherwise.
    int Close();

    // An element without attributes (its start tag is complete at once).
    int Tag(const CString& name);
    // An element whose attributes follow, until CloseStartTag.
    int StartTag(const CString& name);
    // Within a start tag; a name given twice keeps the later value.
    int Attribute(const CString& name, const CString& value);
    int CloseStartTag(int nUnused);
    // Content of the innermost open element: the first nLength characters of text, all of
    // it when nLength is negative.
    int Text(const CString& text, int nLength);
    int PutString(const CString& text, int nLength);
    // Closes the innermost open element.
    int EndTag();

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
