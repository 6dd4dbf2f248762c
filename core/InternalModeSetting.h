// CInternalModeSetting: how the installation recognises the internal-mode access code.
//
// The rule belongs to the installation, not to the program, so it lives in the
// installation's EnvironmentalSettings.ini. The file is believed only when it is as well
// protected as the machine settings store (see IsFileProtectedLikeMachineRegistry):
// otherwise, as without the file, every code gives the standard mode 1.
//
//   [InternalMode]
//   ScrambleKey=5A        ; one byte, hexadecimal: every character of the stored code is
//                         ; XORed with it
//   CodePositions=1,4     ; two zero-based character positions of the unscrambled code
//   Level0Code=K7         ; the two characters expected there for internal mode 0
//   Level2Code=Q3         ; the two characters expected there for internal mode 2
//
// The scrambled code itself is the value "Internal Mode" under the product's key in the
// machine part of the registry. Without a complete, well-formed section every code gives
// the standard mode 1.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

class CInternalModeSetting {
public:
    static constexpr const char16_t* SECTION = u"InternalMode";

    // The setting of an INI file; invalid when the file or the section is missing or
    // malformed, or the file is not protected like the machine settings store.
    static CInternalModeSetting Read(const CString& strIniFile);
    // The setting from the four entry texts, checked as Read checks them.
    static CInternalModeSetting FromEntries(const CString& strKey, const CString& strPositions,
                                            const CString& strLevel0, const CString& strLevel2);

    bool IsValid() const { return m_bValid; }
    BYTE GetScrambleKey() const { return m_byKey; }
    // 0 or 2 when the unscrambled code carries that level's characters, else 1.
    int LevelForCode(const CString& strCode) const;

private:
    bool Matches(const CString& strCode, const CString& strPair) const;

    bool m_bValid = false;
    BYTE m_byKey = 0;
    int m_nPosition[2] = {0, 0};
    CString m_strLevel0;
    CString m_strLevel2;
};
