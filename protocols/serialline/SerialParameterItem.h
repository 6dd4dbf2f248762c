// Parameter items of the serial line protocol: CSerialParameterItem (with its "SubParam"
// byte addresses and, for the controller's software version, a text holder),
// CSerialSnowblowerParameterItem (the items of format version "1.1" models, which ask
// for their own data block), and CSerialParameterList, the list that makes them.
#pragma once

#include <memory>

#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

// The text the serial handler reads for an item shown as text (the software version).
struct CSerialTextHolder {
    CString m_strText;
};

// "SubParam": where the item's bytes are; its "DataNo" holds two address characters.
class CSerialSubParam : public CKVTDataNode {
public:
    void ReadAttributes(CXmlReader* pReader) override;
    const CString& GetDataNo() const { return m_strDataNo; }

protected:
    ~CSerialSubParam() override = default;

private:
    CString m_strDataNo;
};

class CSerialParameterItem : public CParameterItem {
public:
    static const char16_t* const SUBPARAM_NODE_NAME;      // "SubParam"
    static const char16_t* const TEXT_PARAMETER_NAME;     // "GCU SOFTWARE VERSION"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;

    CSerialTextHolder* GetTextHolder() const { return m_pTextHolder.get(); }
    const CString* GetDeviceText() const override { return m_pTextHolder ? &m_pTextHolder->m_strText : nullptr; }
    // The first "SubParam", or null.
    const CSerialSubParam* GetFirstSubParam() const;

    // The device value of a response field given as hexadecimal text (two characters per
    // byte): the field itself, or the item's raw data formula over DATA1, DATA2, ...
    static int GetParameterValue(CParameterItem* pItem, CString& strRaw);

protected:
    ~CSerialParameterItem() override = default;

private:
    std::unique_ptr<CSerialTextHolder> m_pTextHolder;
};

class CSerialSnowblowerParameterItem : public CSerialParameterItem {
public:
    static constexpr BYTE COMMAND = 'C';

    // Reads nothing else when "DataNo" is empty.
    void ReadAttributes(CXmlReader* pReader) override;
    // The 10-byte request of the item's data block: 'C', the history list's character,
    // the two "DataNo" characters, "00". Returns 0.
    int FormatCommand(CByteArray& command) override;

    BYTE GetDataNo1() const { return m_byDataNo1; }
    BYTE GetDataNo2() const { return m_byDataNo2; }

protected:
    ~CSerialSnowblowerParameterItem() override = default;

private:
    BYTE m_byDataNo1 = 0;
    BYTE m_byDataNo2 = 0;
};

class CSerialParameterList : public CParameterList {
protected:
    ~CSerialParameterList() override = default;
    // Items of format version "1.1" models ask for their own block.
    CParameterItem* CreateParameterItem() const override;
};

// The first and second character of a "DataNo" text as bytes; a missing character reads as
// '0', so a short text still gives a well-formed address.
void ReadDataNoCharacters(const CString& strDataNo, BYTE& by1, BYTE& by2);
