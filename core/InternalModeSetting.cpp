/*
 * Parses and applies the installation's internal-mode rule. Read accepts the INI file only when it
 * exists and is protected like the machine settings store. FromEntries checks the four entry texts
 * and builds a setting from them. LevelForCode compares two characters of an unscrambled code with
 * the two level pairs. A failed check gives a default, invalid setting, whose level is the
 * standard 1.
 */
#include "core/InternalModeSetting.h"

#include "env/Utility.h"
#include "platform/FileSystem.h"
#include "platform/HostProfile.h"
#include "platform/Registry.h"

namespace {

bool AllOf(const CString& text, bool (*pred)(char16_t)) {
    // Empty text fails, so an empty key or position is rejected.
    if (text.IsEmpty()) return false;
    for (const char16_t ch : text.view())
        if (!pred(ch)) return false;
    return true;
}

}  // namespace

CInternalModeSetting CInternalModeSetting::Read(const CString& strIniFile) {
    // The rule decides what the machine's code grants: a file others could have written
    // (an installation folder of their own) is not believed.
    if (!FileExists(strIniFile) || !IsFileProtectedLikeMachineRegistry(strIniFile)) return {};
    CIniHostProfile ini(strIniFile);
    return FromEntries(ini.GetProfileString(SECTION, u"ScrambleKey"), ini.GetProfileString(SECTION, u"CodePositions"),
                       ini.GetProfileString(SECTION, u"Level0Code"), ini.GetProfileString(SECTION, u"Level2Code"));
}

CInternalModeSetting CInternalModeSetting::FromEntries(const CString& strKey, const CString& strPositions,
                                                       const CString& strLevel0, const CString& strLevel2) {
    CInternalModeSetting setting;
    CString key(strKey);
    key.Trim();
    // A "0x" prefix in either letter case is dropped, e.g. "0X1f" becomes "1f".
    if (key.Left(2).CompareNoCase(u"0x") == 0) key = key.Mid(2);
    // At most two hex digits, so the value fits the one-byte key.
    if (!AllOf(key, IsHexDigitChar) || key.GetLength() > 2) return {};

    const int comma = strPositions.Find(u',');
    if (comma < 0) return {};
    CString first = strPositions.Left(comma);
    CString second = strPositions.Mid(comma + 1);
    first.Trim();
    second.Trim();
    // Positions beyond any sensible code length are a typing error, not a rule.
    if (!AllOf(first, IsDigitChar) || !AllOf(second, IsDigitChar) || first.GetLength() > 4 ||
        second.GetLength() > 4)
        return {};

    // Each level code has exactly two characters, since Matches reads its indices 0 and 1.
    if (strLevel0.GetLength() != 2 || strLevel2.GetLength() != 2) return {};

    setting.m_byKey = static_cast<BYTE>(CUtility::_httoi(key));
    setting.m_nPosition[0] = CUtility::StrToIntW(first);
    setting.m_nPosition[1] = CUtility::StrToIntW(second);
    setting.m_strLevel0 = strLevel0;
    setting.m_strLevel2 = strLevel2;
    setting.m_bValid = true;
    return setting;
}

bool CInternalModeSetting::Matches(const CString& strCode, const CString& strPair) const {
    for (int i = 0; i < 2; ++i) {
        // A position at or past the code's end fails, e.g. position 4 on a four-character code.
        if (m_nPosition[i] >= strCode.GetLength() || strCode[m_nPosition[i]] != strPair[i]) return false;
    }
    return true;
}

int CInternalModeSetting::LevelForCode(const CString& strCode) const {
    if (!m_bValid) return 1;
    // Level 0 is tested first, so a code that carries both pairs gives 0.
    if (Matches(strCode, m_strLevel0)) return 0;
    if (Matches(strCode, m_strLevel2)) return 2;
    return 1;
}
