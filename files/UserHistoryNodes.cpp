/*
 * Reads and writes the three history node kinds and keeps each level free of duplicates. While
 * reading, each parent's CreateNode makes the child type for an element name, and ReadAttributes
 * fills it. On writing, each node writes its own start tag and then its children in order.
 * AddSerialNumber and AddCustomerInfo first look up with the matching Find and append only when
 * nothing equal is there.
 */
#include "files/UserHistoryNodes.h"

#include "files/UserHistoryManager.h"
#include "utillib/XmlReader.h"
#include "utillib/XmlWriter.h"

const char16_t* const CUserHistoryCustomer::NODE_NAME = u"CustomerInfo";
const char16_t* const CUserHistorySerialNumber::NODE_NAME = u"SerialNumber";
const char16_t* const CUserHistoryModel::NODE_NAME = u"Model";

namespace {

constexpr const char16_t* kNodeNameAttribute = u"Name";
constexpr const char16_t* kSerialNum1 = u"SerialNum1";
constexpr const char16_t* kSerialNum2 = u"SerialNum2";

}  // namespace

CUserHistoryCustomer::CUserHistoryCustomer(const CString& name, const CString& serial2, const CString& info)
    : m_strName(name), m_strSerialNum2(serial2), m_strInfo(info) {}

void CUserHistoryCustomer::ReadAttributes(CXmlReader* pReader) {
    m_strName = pReader->GetAttribute(kNodeNameAttribute);
    m_strSerialNum2 = pReader->GetAttribute(kSerialNum2);
    CString text;
    pReader->GetText(text);
    // The text is normalised on reading, so a customer read from a file with bare line feeds still
    // matches a WithCRLF text in Matches.
    m_strInfo = CUserHistoryManager::WithCRLF(text);
}

void CUserHistoryCustomer::Write(CXmlWriter& writer) const {
    writer.StartTag(NODE_NAME);
    writer.Attribute(kNodeNameAttribute, m_strName);
    writer.Attribute(kSerialNum2, m_strSerialNum2);
    // The start tag is closed before the info is put, so the info becomes the element's content,
    // not an attribute.
    writer.CloseStartTag(0);
    writer.PutString(m_strInfo, m_strInfo.GetLength());
    writer.EndTag();
}

CKVTXmlNode* CUserHistorySerialNumber::CreateNode(const char16_t* pszName) const {
    if (CString(pszName) == CUserHistoryCustomer::NODE_NAME) return new CUserHistoryCustomer;
    return CKVTDataNode::CreateNode(pszName);
}

// Only SerialNum1 is kept at this level; SerialNum2 is kept on each customer.
void CUserHistorySerialNumber::ReadAttributes(CXmlReader* pReader) { m_strSerialNum1 = pReader->GetAttribute(kSerialNum1); }

void CUserHistorySerialNumber::Write(CXmlWriter& writer) const {
    writer.StartTag(NODE_NAME);
    writer.Attribute(kSerialNum1, m_strSerialNum1);
    writer.CloseStartTag(0);
    // Customers are written in child order, so the file keeps the order in which they were added
    // or read.
    for (int i = 0; i < GetChildCount(); ++i) GetCustomerAt(i)->Write(writer);
    writer.EndTag();
}

void CUserHistorySerialNumber::AddCustomerInfo(const CString& name, const CString& serial2, const CString& info) {
    // The duplicate check covers all three values, so two customers with the same name but
    // different texts are both kept.
    if (!FindCustomerInfo(name, serial2, info)) AddNode(new CUserHistoryCustomer(name, serial2, info));
}

CUserHistoryCustomer* CUserHistorySerialNumber::FindCustomerInfo(const CString& name, const CString& serial2,
                                                                 const CString& info) const {
    for (int i = 0; i < GetChildCount(); ++i)
        if (GetCustomerAt(i)->Matches(name, serial2, info)) return GetCustomerAt(i);
    return nullptr;
}

CKVTXmlNode* CUserHistoryModel::CreateNode(const char16_t* pszName) const {
    if (CString(pszName) == CUserHistorySerialNumber::NODE_NAME) return new CUserHistorySerialNumber;
    return CKVTDataNode::CreateNode(pszName);
}

void CUserHistoryModel::ReadAttributes(CXmlReader* pReader) { m_strName = pReader->GetAttribute(kNodeNameAttribute); }

void CUserHistoryModel::Write(CXmlWriter& writer) const {
    writer.StartTag(NODE_NAME);
    writer.Attribute(kNodeNameAttribute, m_strName);
    writer.CloseStartTag(0);
    // Serial numbers are written in child order, each followed by its customers.
    for (int i = 0; i < GetChildCount(); ++i) GetSerialNumberAt(i)->Write(writer);
    writer.EndTag();
}

CUserHistorySerialNumber* CUserHistoryModel::FindSerialNumber(const CString& serial) const {
    for (int i = 0; i < GetChildCount(); ++i)
        if (GetSerialNumberAt(i)->GetSerialNum1() == serial) return GetSerialNumberAt(i);
    return nullptr;
}

void CUserHistoryModel::AddSerialNumber(const CString& serial) {
    // Only SerialNum1 is compared, so a serial number is held once per model but may appear under
    // several models.
    if (!FindSerialNumber(serial)) AddNode(new CUserHistorySerialNumber(serial));
}
