// Reading and writing of the small XML stores (user history, report profile), which are
// node trees of their own.
#pragma once

#include <functional>

#include "platform/String.h"

class CKVTXmlNode;
class CXmlWriter;

// Reads the file's root element into root in place of root's children: 1 when the file
// was read; 0 when it does not open (missing, or not a well-formed document), and root
// keeps what it held.
int ReadXmlStore(CKVTXmlNode& root, const CString& path);
// Writes the file afresh: the top element rootName with what writeChildren writes into
// it; the file's folder is made when missing. 1 when the file was replaced, 0 when it
// could not be (the old file then stays as it was).
int WriteXmlStore(const CString& path, const char16_t* rootName, const std::function<void(CXmlWriter&)>& writeChildren);
