// CDeviceInfoList: the product catalogue, read from the installation's "ProductList.xml".
//
// Its children are the products (CDeviceInfo), one per "ProductInfo" element in file
// order. The file's "CANTimeout" element carries the CAN timing values, which go to the
// session state; every other element is skipped.
#pragma once

#include "catalogue/DeviceInfo.h"
#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/String.h"

class KVTLL_EXPORT CDeviceInfoList : public CKVTDataNode {
public:
    static const char16_t* const PRODUCT_INFO_NODE_NAME;   // "ProductInfo"
    static const char16_t* const CAN_TIMEOUT_NODE_NAME;    // "CANTimeout"

    CDeviceInfoList();
    // The manager embeds the catalogue.
    ~CDeviceInfoList() override;

    // Reads the product list of the installation (CPathInfo). A missing or malformed file
    // leaves the catalogue empty.
    void ReadDevices();
    // Reads the product list at strPath in place of the products held so far; 1 when the
    // file was read, 0 when it is missing or not well-formed XML (the catalogue is empty).
    int ReadDevices(const CString& strPath);
    // Products from a document already opened (the reader stands on the document).
    int ReadDevices(CXmlReader& reader);

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pNode, CXmlReader* pReader) override;

    int GetProductCount() const { return GetChildCount(); }
    CDeviceInfo* GetProductAt(int nIndex) const { return static_cast<CDeviceInfo*>(GetChildAt(nIndex)); }

    // The first product whose whole name equals pszName ignoring case, or null.
    CDeviceInfo* GetDeviceInfo(const char16_t* pszName);
    const CDeviceInfo* GetDeviceInfo(const char16_t* pszName) const;
    // The first product one of whose comma-separated names equals strName ignoring case
    // (a product sold under several names), or null.
    const CDeviceInfo* FindByAnyName(const CString& strName) const;
    // The protocol (KVT_PROTOCOL) of FindByAnyName's product; 0 when there is none.
    int GetDeviceProtocol(const CString& strName) const;
    // Completes an identified record from the first product that matches its codes: name,
    // model file name, protocol and rewrite value. The reported codes stay. 1 on a match;
    // 0 with the name cleared otherwise.
    int UpdateDeviceInfo(CDeviceInfo& info) const;
};
