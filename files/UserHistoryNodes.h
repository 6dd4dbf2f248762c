// The nodes of the user history (UserHistory.xml): a product model the user has worked
// with, a serial number of that model, and a customer seen with that serial number.
//
//   <Xml>
//     <Model Name="...">
//       <SerialNumber SerialNum1="...">
//         <CustomerInfo Name="..." SerialNum2="...">free text, several lines</CustomerInfo>
//
// Each node keeps its children in file order; comparisons of names and values are exact.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/String.h"

class CXmlWriter;

class KVTLL_EXPORT CUserHistoryCustomer : public CKVTDataNode {
public:
    static const char16_t* const NODE_NAME;   // "CustomerInfo"

    CUserHistoryCustomer() = default;
    CUserHistoryCustomer(const CString& name, const CString& serial2, const CString& info);

    // Name and SerialNum2, and the element's text with every bare line feed made a
    // carriage return and line feed (one that has its carriage return already is kept,
    // so a text read and written again stays as it was).
    void ReadAttributes(CXmlReader* pReader) override;
    void Write(CXmlWriter& writer) const;

    bool Matches(const CString& name, const CString& serial2, const CString& info) const {
        return m_strName == name && m_strSerialNum2 == serial2 && m_strInfo == info;
    }
    const CString& GetName() const { return m_strName; }
    const CString& GetSerialNum2() const { return m_strSerialNum2; }
    const CString& GetInfo() const { return m_strInfo; }

protected:
    ~CUserHistoryCustomer() override = default;

private:
    CString m_strName;
    CString m_strSerialNum2;
    CString m_strInfo;
};

class KVTLL_EXPORT CUserHistorySerialNumber : public CKVTDataNode {
public:
    static const char16_t* const NODE_NAME;   // "SerialNumber"

    CUserHistorySerialNumber() = default;
    explicit CUserHistorySerialNumber(const CString& serial) : m_strSerialNum1(serial) {}

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    void Write(CXmlWriter& writer) const;

    // Appends a customer unless one with these three values is there already.
    void AddCustomerInfo(const CString& name, const CString& serial2, const CString& info);
    // The first customer with these three values, or null.
    CUserHistoryCustomer* FindCustomerInfo(const CString& name, const CString& serial2, const CString& info) const;
    const CString& GetSerialNum1() const { return m_strSerialNum1; }
    CUserHistoryCustomer* GetCustomerAt(int nIndex) const { return static_cast<CUserHistoryCustomer*>(GetChildAt(nIndex)); }

protected:
    ~CUserHistorySerialNumber() override = default;

private:
    CString m_strSerialNum1;
};

class KVTLL_EXPORT CUserHistoryModel : public CKVTDataNode {
public:
    static const char16_t* const NODE_NAME;   // "Model"

    CUserHistoryModel() = default;
    explicit CUserHistoryModel(const CString& name) : m_strName(name) {}

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    void Write(CXmlWriter& writer) const;

    // The first serial-number node of that SerialNum1, or null.
    CUserHistorySerialNumber* FindSerialNumber(const CString& serial) const;
    // Appends a serial-number node unless one of that SerialNum1 is there already.
    void AddSerialNumber(const CString& serial);
    const CString& GetName() const { return m_strName; }
    CUserHistorySerialNumber* GetSerialNumberAt(int nIndex) const {
        return static_cast<CUserHistorySerialNumber*>(GetChildAt(nIndex));
    }

protected:
    ~CUserHistoryModel() override = default;

private:
    CString m_strName;
};
