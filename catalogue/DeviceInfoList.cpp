/*
 * Builds the product catalogue from an XML product list and answers name and code lookups on it.
 * ReadDevices clears the held products and hands the reader to the base node's ReadXml. That walk
 * calls back CreateNode for each element and OnReadXmlFinish when the element ends: ProductInfo
 * elements become CDeviceInfo children, and the CANTimeout element's attributes go into the
 * session state. The lookups scan the children in file order, so when names or codes repeat, the
 * first product wins.
 */
#include "catalogue/DeviceInfoList.h"

#include "env/PathInfo.h"
#include "env/Utility.h"
#include "session/SessionState.h"
#include "utillib/XmlReader.h"

const char16_t* const CDeviceInfoList::PRODUCT_INFO_NODE_NAME = u"ProductInfo";
const char16_t* const CDeviceInfoList::CAN_TIMEOUT_NODE_NAME = u"CANTimeout";

namespace {

int ReadDecimal(const CXmlReader* pReader, const char16_t* pszName) {
    return CUtility::StrToIntW(pReader->GetAttribute(pszName));
}

}  // namespace

CDeviceInfoList::CDeviceInfoList() { m_bOwnChildren = 1; }

CDeviceInfoList::~CDeviceInfoList() = default;

void CDeviceInfoList::ReadDevices() { ReadDevices(CPathInfo::GetInstance()->GetProductListFile()); }

int CDeviceInfoList::ReadDevices(const CString& strPath) {
    CXmlReader reader;
    if (!reader.Open(strPath)) {
        // A file that cannot be opened still drops the products read earlier, so the catalogue
        // ends up empty rather than stale.
        RemoveAllChild();
        return 0;
    }
    return ReadDevices(reader);
}

int CDeviceInfoList::ReadDevices(CXmlReader& reader) {
    // A second reading replaces the catalogue instead of listing every product twice.
    RemoveAllChild();
    // When SetFirstChild fails, the catalogue stays empty, since it was cleared just above.
    if (!reader.SetFirstChild()) return 0;
    // ReadXml's outcome is not looked at: once the first child is reached, the result is 1.
    ReadXml(&reader);
    return 1;
}

CKVTXmlNode* CDeviceInfoList::CreateNode(const char16_t* pszName) const {
    const CString name(pszName);
    // Product elements must match the name exactly, case included, while CANTimeout is matched
    // ignoring case, so "cantimeout" is accepted as well.
    if (name == CString(PRODUCT_INFO_NODE_NAME)) return new CDeviceInfo();
    if (name.CompareNoCase(CAN_TIMEOUT_NODE_NAME) == 0) return new CKVTDataNode();
    // Any other element gets whatever node the base class creates for it.
    return CKVTDataNode::CreateNode(pszName);
}

int CDeviceInfoList::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pNode, CXmlReader* pReader) {
    if (CString(pszName).CompareNoCase(CAN_TIMEOUT_NODE_NAME) != 0)
        return CKVTDataNode::OnReadXmlFinish(pszName, pNode, pReader);
    // Present element: an attribute left out means 0, not the session's default.
    CSessionState& session = CSessionState::Get();
    session.SetRequestTimeout(ReadDecimal(pReader, u"RequestTimeout"));
    session.SetResponseTimeout(ReadDecimal(pReader, u"ResponseTimeout"));
    session.SetReadTimeout(ReadDecimal(pReader, u"ReadTimeout"));
    session.SetDeviceIdentificationTimeout(ReadDecimal(pReader, u"DeviceIdentificationTimeout"));
    session.SetRetryCount(ReadDecimal(pReader, u"RetryCount"));
    // CHILD_DISCARD keeps the timeout node out of the children, which GetProductAt treats as
    // products.
    return CHILD_DISCARD;
}

CDeviceInfo* CDeviceInfoList::GetDeviceInfo(const char16_t* pszName) {
    // Shares the const lookup; the cast only restores the constness this object already has.
    return const_cast<CDeviceInfo*>(static_cast<const CDeviceInfoList*>(this)->GetDeviceInfo(pszName));
}

const CDeviceInfo* CDeviceInfoList::GetDeviceInfo(const char16_t* pszName) const {
    const CString name(pszName);
    // Linear scan in catalogue order on the whole name: a product named "AB12" is found by "ab12"
    // but not by "AB".
    for (int i = 0; i < GetProductCount(); ++i)
        if (GetProductAt(i)->GetName().CompareNoCase(name) == 0) return GetProductAt(i);
    return nullptr;
}

const CDeviceInfo* CDeviceInfoList::FindByAnyName(const CString& strName) const {
    for (int i = 0; i < GetProductCount(); ++i) {
        const CDeviceInfo* product = GetProductAt(i);
        // Each of the product's names is compared in turn, so a product listed with names A and B
        // is returned for a search on "b".
        for (const CString& name : product->GetNameList())
            if (name.CompareNoCase(strName) == 0) return product;
    }
    return nullptr;
}

int CDeviceInfoList::GetDeviceProtocol(const CString& strName) const {
    const CDeviceInfo* product = FindByAnyName(strName);
    // 0 also means "not found", so an unknown name cannot be told apart from a product whose
    // protocol is 0.
    return product ? product->GetProtocol() : 0;
}

int CDeviceInfoList::UpdateDeviceInfo(CDeviceInfo& info) const {
    // The name is cleared first, so a record that matches nothing keeps no name from an earlier
    // lookup.
    info.SetName(CString());
    for (int i = 0; i < GetProductCount(); ++i) {
        const CDeviceInfo* product = GetProductAt(i);
        // IsSameDevice decides the match, and the first matching product in file order is used.
        if (!info.IsSameDevice(*product)) continue;
        info.SetName(product->GetName());
        info.SetModelFileName(product->GetModelFileName());
        info.SetProtocol(product->GetProtocol());
        info.SetRewrite(product->GetRewrite());
        return 1;
    }
    return 0;
}
