// The parameter definitions of length-framed models. A value is asked for with the
// list's command code ("CC") and the item's identifier ("PPID"); its "SubParam" byte
// entries say where it lies in the answer's data: the bytes at their "PSN" indices,
// most significant first, or, when the first entry names a "Bit", that one bit.
#pragma once

#include "model/HistoryItem.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "platform/String.h"
#include "platform/Types.h"

// One byte entry ("SubParam") of a parameter.
class CFramedSubParam : public CKVTDataNode {
public:
    static constexpr int WHOLE_BYTE = -1;

    void ReadAttributes(CXmlReader* pReader) override;

    BYTE m_byPsn = 0;                // "PSN": index into the answer's data
    int m_nBit = WHOLE_BYTE;         // "Bit"; WHOLE_BYTE when empty
    CString m_strSymbol;             // "Symbol"
    CString m_strBitSymbol;          // "BitSymbol"

protected:
    ~CFramedSubParam() override = default;
};

// What a length-framed parameter adds to a parameter item, shared by the items of the
// general parameter list and those of the history lists' own parameter lists.
class CFramedValue {
public:
    static const char16_t* const SUBPARAM_NODE_NAME;   // "SubParam"
    // Whole bytes a value may span: its raw value fits 32 bits.
    static constexpr int MAX_VALUE_BYTES = 4;

    virtual ~CFramedValue() = default;

    // The command code of the item's requests: the "CC" of its list (0 outside one).
    BYTE GetCommandCode() const;
    int GetSubParamCount() const { return Node().GetChildCount(); }
    const CFramedSubParam* GetSubParam(int nIndex) const;
    // Decodes the value out of a whole answer of nAnswer bytes (data from byte 4 on).
    // False when the entries do not describe a value of this answer: none, more than
    // MAX_VALUE_BYTES, an index past the data, or a bit outside 0..7.
    bool DecodeValue(const BYTE* pAnswer, int nAnswer, DWORD& dwValue) const;

    BYTE m_byPpid = 0;          // "PPID"
    CString m_strLowerLimit;    // "LowerLimit"
    CString m_strUpperLimit;    // "UpperLimit"
    CString m_strKeyCopy;       // the second copy of "Key"

protected:
    // The item node whose children are the byte entries.
    virtual const CKVTXmlNode& Node() const = 0;
    void ReadFramedAttributes(CXmlReader* pReader);
    static CKVTXmlNode* CreateSubParam(const char16_t* pszName);
};

// The length-framed part of a parameter item, or null.
const CFramedValue* FramedValueOf(const CParameterItem* pItem);

class CFramedParameterItem : public CParameterItem, public CFramedValue {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override { return CreateSubParam(pszName); }
    void ReadAttributes(CXmlReader* pReader) override;

protected:
    ~CFramedParameterItem() override = default;
    const CKVTXmlNode& Node() const override { return *this; }
};

class CFramedHistoryItem : public CHistoryItem, public CFramedValue {
public:
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override { return CreateSubParam(pszName); }
    void ReadAttributes(CXmlReader* pReader) override;

protected:
    ~CFramedHistoryItem() override = default;
    const CKVTXmlNode& Node() const override { return *this; }
};

// "General" / "ParameterList", and the own parameter lists of history and drive-recorder
// lists.
class CFramedParameterList : public CParameterList {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    BYTE GetCommandCode() const { return m_byCommandCode; }

protected:
    ~CFramedParameterList() override = default;
    CParameterItem* CreateParameterItem() const override { return new CFramedParameterItem; }

private:
    BYTE m_byCommandCode = 0;   // "CC"
};

// The own parameter list of a history or drive-recorder list.
class CFramedHistoryParameterList : public CFramedParameterList {
protected:
    ~CFramedHistoryParameterList() override = default;
    CParameterItem* CreateParameterItem() const override { return new CFramedHistoryItem; }
};
