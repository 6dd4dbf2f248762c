// CDeviceInfo: one product of the catalogue, and the record of the connected ECU.
//
// A product is recognised by five identification codes; a code of 0xFFFFFFFF (written
// "**" in the product list) matches any value. The catalogue's "ProductInfo" elements
// and the first element of a product's own definition file carry the attributes read
// here.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Types.h"

class KVTLL_EXPORT CDeviceInfo : public CKVTDataNode {
public:
    // The code value that matches any other.
    static constexpr DWORD ANY_CODE = 0xFFFFFFFF;

    CDeviceInfo() = default;

    // The record of the connected ECU (the manager's); asking creates the owner when there
    // is none yet. The owner installs how it is found.
    static CDeviceInfo* GetConnected();
    static void InstallConnected(CDeviceInfo* (*pfnGet)());
    // Records live on the stack and in the manager as well as in the catalogue.
    ~CDeviceInfo() override;
    // Copies the six codes, the rewrite value, the data version text, the name and the
    // model file name; the serials and the protocol stay as they are.
    CDeviceInfo& operator=(const CDeviceInfo& other);

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    // Collects the "Value" of "Serial" children; no child node is kept.
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override;

    // True when the five identification codes match, each equal or either side ANY_CODE.
    bool IsSameDevice(const CDeviceInfo& other) const;

    DWORD GetCategoryCode() const { return m_dwCategoryCode; }
    DWORD GetModelCodeUpper() const { return m_dwModelCodeUpper; }
    DWORD GetModelCodeLower() const { return m_dwModelCodeLower; }
    DWORD GetTypeCodeUpper() const { return m_dwTypeCodeUpper; }
    DWORD GetTypeCodeLower() const { return m_dwTypeCodeLower; }
    DWORD GetDataVersionCode() const { return m_dwDataVersionCode; }
    DWORD GetRewrite() const { return m_dwRewrite; }
    const CString& GetDataVersionText() const { return m_strDataVersionText; }
    const CString& GetName() const { return m_strName; }
    // The name split at each ","; a name without a comma is one entry.
    CStringArray GetNameList() const;
    const CString& GetModelFileName() const { return m_strModelFileName; }
    const CStringArray& GetSerials() const { return m_arrSerials; }
    int GetProtocol() const { return m_nProtocol; }

    void SetCategoryCode(DWORD dw) { m_dwCategoryCode = dw; }
    void SetModelCodeUpper(DWORD dw) { m_dwModelCodeUpper = dw; }
    void SetModelCodeLower(DWORD dw) { m_dwModelCodeLower = dw; }
    void SetTypeCodeUpper(DWORD dw) { m_dwTypeCodeUpper = dw; }
    void SetTypeCodeLower(DWORD dw) { m_dwTypeCodeLower = dw; }
    void SetDataVersionCode(DWORD dw) { m_dwDataVersionCode = dw; }
    void SetRewrite(DWORD dw) { m_dwRewrite = dw; }
    void SetDataVersionText(const CString& str) { m_strDataVersionText = str; }
    void SetName(const CString& str) { m_strName = str; }
    void SetModelFileName(const CString& str) { m_strModelFileName = str; }
    void SetProtocol(int nProtocol) { m_nProtocol = nProtocol; }

private:
    DWORD m_dwCategoryCode = 0;
    DWORD m_dwModelCodeUpper = 0;
    DWORD m_dwModelCodeLower = 0;
    DWORD m_dwTypeCodeUpper = 0;
    DWORD m_dwTypeCodeLower = 0;
    DWORD m_dwDataVersionCode = 0;
    DWORD m_dwRewrite = 0;
    CString m_strDataVersionText;     // "%02d" of the data version, set by the framed identification
    CString m_strName;            // one name, or several separated by ","
    CString m_strModelFileName;   // file in the product's "Operation" folder
    CStringArray m_arrSerials;
    int m_nProtocol = 0;          // KVT_PROTOCOL: 1 serial line, 2 length-framed, 3 CAN
};
