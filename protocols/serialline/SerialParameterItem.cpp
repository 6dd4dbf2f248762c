/*
 * Reads the serial line protocol's parameter items from XML and turns device answers into values.
 * CSerialParameterList picks the item class by the model's format version. Items create
 * CSerialSubParam children for "SubParam" nodes, and the item named TEXT_PARAMETER_NAME gets a
 * text holder while its attributes are read. GetParameterValue turns hexadecimal answer text into
 * an int, either directly or through the item's formula. The snowblower item builds its request
 * packet from its two DataNo bytes and the group of its enclosing list.
 */
#include "protocols/serialline/SerialParameterItem.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "env/Utility.h"
#include "model/ModelParameter.h"
#include "protocols/serialline/SerialHistoryList.h"
#include "protocols/serialline/SerialPacket.h"
#include "utillib/XmlReader.h"
#include "formula/FormulaTranslator.h"

const char16_t* const CSerialParameterItem::SUBPARAM_NODE_NAME = u"SubParam";
const char16_t* const CSerialParameterItem::TEXT_PARAMETER_NAME = u"GCU SOFTWARE VERSION";

namespace {

const CString kFormatVersionWithOwnBlocks(u"1.1");

// A formula result as an int: truncated, and held to the int range (a formula over a
// few bytes can still divide by almost nothing).
int TruncateToInt(double dValue) {
    // A NaN cast to int would be undefined, so it reads as 0; values beyond either bound are
    // clamped to it, so 3e10 gives INT_MAX.
    if (std::isnan(dValue)) return 0;
    if (dValue >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (dValue <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(dValue);
}

}  // namespace

void ReadDataNoCharacters(const CString& strDataNo, BYTE& by1, BYTE& by2) {
    by1 = strDataNo.GetLength() > 0 ? static_cast<BYTE>(strDataNo[0]) : static_cast<BYTE>('0');
    by2 = strDataNo.GetLength() > 1 ? static_cast<BYTE>(strDataNo[1]) : static_cast<BYTE>('0');
}

void CSerialSubParam::ReadAttributes(CXmlReader* pReader) { m_strDataNo = pReader->GetAttribute(u"DataNo"); }

CKVTXmlNode* CSerialParameterItem::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == SUBPARAM_NODE_NAME) return new CSerialSubParam;
    return CParameterItem::CreateNode(pszName);
}

void CSerialParameterItem::ReadAttributes(CXmlReader* pReader) {
    CParameterItem::ReadAttributes(pReader);
    // This runs after the base read because that read sets m_strName. A repeated read keeps the
    // existing holder, and other items have none, so their GetDeviceText is null.
    if (m_strName == TEXT_PARAMETER_NAME && !m_pTextHolder) m_pTextHolder = std::make_unique<CSerialTextHolder>();
}

const CSerialSubParam* CSerialParameterItem::GetFirstSubParam() const {
    for (int i = 0; i < GetChildCount(); ++i)
        if (const auto* pSub = dynamic_cast<const CSerialSubParam*>(GetChildAt(i))) return pSub;
    return nullptr;
}

int CSerialParameterItem::GetParameterValue(CParameterItem* pItem, CString& strRaw) {
    // Without an item or a formula, the whole field is one hexadecimal number: "01F4" gives 500.
    if (!pItem || pItem->m_strRawDataFormula.IsEmpty()) return CUtility::_httoi(strRaw);
    CFormulaTranslator translator;
    translator.SetExpression(pItem->m_strRawDataFormula);
    // Only whole bytes that the field really holds are bound.
    for (int i = 0, n = 1; i < pItem->m_nLength && i + 1 < strRaw.GetLength(); i += 2, ++n) {
        CString strByte;
        strByte.Format(u"%c%c", strRaw[i], strRaw[i + 1]);
        CString strName;
        // Names run DATA1, DATA2, ... in byte order. The loop compares m_nLength with the
        // character index: with m_nLength 4 and "0A1B", DATA1 is 10, DATA2 is 27, and it stops at
        // i 4.
        strName.Format(u"DATA%d", n);
        translator.AddValue(strName, CUtility::_httoi(strByte));
    }
    return TruncateToInt(translator.Evaluate());
}

void CSerialSnowblowerParameterItem::ReadAttributes(CXmlReader* pReader) {
    const CString strDataNo = pReader->GetAttribute(u"DataNo");
    // Returning here also skips the base read, so such an item keeps an empty name and gets no
    // text holder.
    if (strDataNo.IsEmpty()) return;
    ReadDataNoCharacters(strDataNo, m_byDataNo1, m_byDataNo2);
    CSerialParameterItem::ReadAttributes(pReader);
}

int CSerialSnowblowerParameterItem::FormatCommand(CByteArray& command) {
    // The block is addressed through the history list the item belongs to.
    BYTE byList = 0;
    // Walking up the ancestors, the first history list sets byList, even to 0, and ends the
    // search. Before one is reached, each parameter list with a nonzero group overwrites byList,
    // so the highest such list wins. With neither, byList stays 0.
    for (const CKVTXmlNode* pNode = GetParent(); pNode; pNode = pNode->GetParent()) {
        if (const auto* pHistory = dynamic_cast<const CSerialHistoryList*>(pNode)) {
            byList = pHistory->GetGroup();
            break;
        }
        if (const auto* pList = dynamic_cast<const CParameterList*>(pNode); pList && pList->GetGroup())
            byList = pList->GetGroup();
    }
    CSerialPacket::FormatPacket(command, COMMAND, byList, m_byDataNo1, m_byDataNo2, '0', '0');
    return 0;
}

CParameterItem* CSerialParameterList::CreateParameterItem() const {
    const CModelParameter* pModel = GetModelParameter();
    // The version is compared ignoring case; a list without a model parameter makes plain items.
    if (pModel && pModel->GetFormatVersion().EqualsNoCase(kFormatVersionWithOwnBlocks))
        return new CSerialSnowblowerParameterItem;
    return new CSerialParameterItem;
}
