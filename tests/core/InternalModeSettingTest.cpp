/*
 * Checks CInternalModeSetting. FromEntries parses a hexadecimal scramble key, two comma-separated
 * character positions and the two-character codes of levels 0 and 2, and the cases expect IsValid
 * only when all four are well formed. LevelForCode compares a code's characters at the two
 * positions with each level's pair, and the cases expect level 1 otherwise. Read takes the same
 * entries from the [InternalMode] section of an installation's settings file.
 */
#include <gtest/gtest.h>

#include "support/TempInstallation.h"
#include "core/InternalModeSetting.h"

namespace {

// One row holds the four entries as given, whether the setting must be valid, and the key expected
// when it is.
struct EntryCase {
    const char16_t* key;
    const char16_t* positions;
    const char16_t* level0;
    const char16_t* level2;
    bool valid;
    BYTE scrambleKey;
};

TEST(InternalModeSetting, AcceptsOnlyCompleteWellFormedEntries) {
    // "0x5a" with padded positions still gives 0x5A, and a single digit "7" gives 0x07. "15A"
    // needs more than a byte.
    const EntryCase cases[] = {
        {u"5A", u"1,4", u"K7", u"Q3", true, 0x5A},
        {u"0x5a", u" 1 , 4 ", u"K7", u"Q3", true, 0x5A},
        {u"7", u"0,0", u"AA", u"BB", true, 0x07},
        {u"", u"1,4", u"K7", u"Q3", false, 0},      // no key
        {u"5G", u"1,4", u"K7", u"Q3", false, 0},    // not hexadecimal
        {u"15A", u"1,4", u"K7", u"Q3", false, 0},   // more than a byte
        {u"5A", u"1", u"K7", u"Q3", false, 0},      // one position
        {u"5A", u"1,x", u"K7", u"Q3", false, 0},
        {u"5A", u"-1,4", u"K7", u"Q3", false, 0},
        {u"5A", u"1,4", u"K", u"Q3", false, 0},     // pairs are two characters
        {u"5A", u"1,4", u"K7", u"Q33", false, 0},
        {u"5A", u"1,4", u"", u"", false, 0},
    };
    for (const auto& c : cases) {
        const auto setting = CInternalModeSetting::FromEntries(c.key, c.positions, c.level0, c.level2);
        EXPECT_EQ(setting.IsValid(), c.valid) << CString(c.key).ToUtf8() << " " << CString(c.positions).ToUtf8();
        // The key is compared only for valid rows; an invalid setting's key is not checked.
        if (c.valid) {
            EXPECT_EQ(setting.GetScrambleKey(), c.scrambleKey);
        }
    }
}

TEST(InternalModeSetting, TheCharactersAtBothPositionsSelectTheLevel) {
    const auto setting = CInternalModeSetting::FromEntries(u"5A", u"1,4", u"K7", u"Q3");
    struct Case {
        const char16_t* code;
        int level;
    };
    // With positions 1 and 4, "xKyy7" has 'K' and '7' there, the level-0 pair "K7". A mixed pair
    // such as 'K' with '3' gives level 1.
    const Case cases[] = {
        {u"xKyy7", 0}, {u"xQyy3", 2}, {u"xKyy3", 1}, {u"xQyy7", 1},
        {u"xkyy7", 1},      // letter case counts
        {u"Kxxx7", 1},      // right characters, wrong places
        {u"xK", 1},         // too short for the second position
        {u"", 1},
        {u"xKyy7 and more", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(setting.LevelForCode(c.code), c.level) << CString(c.code).ToUtf8();
    // A default-constructed setting gives level 1 even for a code that matches the level-0 pair.
    EXPECT_EQ(CInternalModeSetting().LevelForCode(u"xKyy7"), 1);
}

TEST(InternalModeSetting, IsReadFromTheInstallationsSettingsFile) {
    TempInstallation install;
    const CString ini = CString(install.BaseText() + "/EnvironmentalSettings.ini");
    // A missing file and a missing section both give an invalid setting rather than an error.
    EXPECT_FALSE(CInternalModeSetting::Read(ini).IsValid());   // no file

    install.WriteFile("EnvironmentalSettings.ini", "[Other]\nScrambleKey=5A\n");
    EXPECT_FALSE(CInternalModeSetting::Read(ini).IsValid());   // no section

    install.WriteFile("EnvironmentalSettings.ini",
                      "[InternalMode]\nScrambleKey=21\nCodePositions=0,2\nLevel0Code=ab\nLevel2Code=cd\n");
    const auto setting = CInternalModeSetting::Read(ini);
    ASSERT_TRUE(setting.IsValid());
    EXPECT_EQ(setting.GetScrambleKey(), 0x21);
    // Positions 0 and 2 of "cxd" hold 'c' and 'd', the level-2 pair "cd".
    EXPECT_EQ(setting.LevelForCode(u"cxd"), 2);
}

TEST(InternalModeSetting, TheSampleInstallationCarriesAValidSetting) {
    // The sample installation's own settings file must parse into a valid setting with key 0x5A.
    const auto setting = CInternalModeSetting::Read(CString(KVTLL_SAMPLE_DIR "/EnvironmentalSettings.ini"));
    ASSERT_TRUE(setting.IsValid());
    EXPECT_EQ(setting.GetScrambleKey(), 0x5A);
    EXPECT_EQ(setting.LevelForCode(u"AK9X7"), 0);
    EXPECT_EQ(setting.LevelForCode(u"AQ9X3"), 2);
}

}  // namespace
