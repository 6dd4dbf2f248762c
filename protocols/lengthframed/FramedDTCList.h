// The DTC lists of length-framed models. A "Persistent" list's DTCs are read page by
// page with its command code ("CC"): each answer names DTCs by two code bytes, which are
// compared as decimal text with the two parts of an item's code ("12-3" is the bytes 12
// and 3). A "Volatile" list groups its items by the PPID of an answer byte ("PSN") whose
// bits ("BitPos") are the DTCs.
#pragma once

#include "model/DTCItem.h"
#include "model/DTCList.h"
#include "platform/String.h"
#include "platform/Types.h"

class CFramedDTCItem : public CDTCItem {
public:
    // The common attributes; the code parts are the error code's text before and after
    // its first "-".
    void ReadAttributes(CXmlReader* pReader) override;
    // True when the two code bytes, as decimal text, equal the code parts.
    bool Matches(BYTE byFirst, BYTE bySecond) const;

    CString m_strCodePart1;
    CString m_strCodePart2;

protected:
    ~CFramedDTCItem() override = default;
};

// A group of a "Persistent" list: its items only.
class CFramedDTCGroup : public CDTCGroup {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    // The first item whose code parts match the bytes, or null.
    CFramedDTCItem* FindItem(BYTE byFirst, BYTE bySecond) const;

protected:
    ~CFramedDTCGroup() override = default;
};

class CFramedVolatileDTCItem : public CDTCItem {
public:
    void ReadAttributes(CXmlReader* pReader) override;

    CString m_strBitSymbol;     // "BitSymbol"
    CString m_strLowerLimit;    // "LowerLimit"
    CString m_strUpperLimit;    // "UpperLimit"
    int m_bRead = 0;            // "Read" is "1"
    int m_bWrite = 0;           // "Write" is "1"
    int m_nBitPos = 0;          // "BitPos", decimal

protected:
    ~CFramedVolatileDTCItem() override = default;
};

class CFramedVolatileDTCGroup : public CDTCGroup {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;

    BYTE m_byPpid = 0;     // "PPID"
    BYTE m_byPsn = 0;      // "PSN"
    CString m_strSymbol;   // "Symbol"

protected:
    ~CFramedVolatileDTCGroup() override = default;
};

class CFramedDTCList : public CDTCList {
public:
    static const char16_t* const TYPE_VOLATILE;   // "Volatile"

    explicit CFramedDTCList(const CString& strType) : CDTCList(strType) {}
    // The kinds of list the protocol knows: "Persistent" and "Volatile".
    static bool IsKnownType(const CString& strType);

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    BYTE GetCommandCode() const { return m_byCommandCode; }
    bool IsPersistent() const;
    // The first group of a persistent list, or null.
    CFramedDTCGroup* GetFirstGroup() const;

protected:
    ~CFramedDTCList() override = default;

private:
    BYTE m_byCommandCode = 0;   // "CC"
};
