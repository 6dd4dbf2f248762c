// Parameter columns of the logs: titles, keys, values, and reading them back offline.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/CSVWriter.h"
#include "files/ParamOfflineUtility.h"
#include "model/ParameterItem.h"
#include "utillib/TempFile.h"

namespace {

std::string Le(std::u16string_view text) {
    std::string out;
    for (const char16_t ch : text) {
        out.push_back(static_cast<char>(ch & 0xFF));
        out.push_back(static_cast<char>(ch >> 8));
    }
    return out;
}

struct UnitSpec {
    const char16_t* unit;
    const char16_t* unitKey;   // as read from a model: the unit itself when not given
    int decimalPlaces;
    const char16_t* formula;
};

// A parameter item as the model loader builds it, released at the end of the test.
class Item {
public:
    Item(const char16_t* name, const char16_t* key, const std::vector<UnitSpec>& units) : m_item(new CParameterItem) {
        m_item->AddRef();
        m_item->m_strName = name;
        m_item->m_strKey = key;
        for (const UnitSpec& spec : units) {
            auto* format = new CParameterItemFormat;
            format->m_strUnit = spec.unit;
            format->m_strUnitKey = spec.unitKey;
            format->m_nDecimalPlaces = spec.decimalPlaces;
            format->m_strFormula = spec.formula;
            m_item->AddFormat(format);
        }
    }
    ~Item() { m_item->Release(0); }
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    CParameterItem* get() const { return m_item; }

private:
    CParameterItem* m_item;
};

TEST(ParamOfflineUtility, HeaderNamesAndKeysOneColumnPerUnit) {
    const Item speed(u"Engine Speed", u"dpA=", {{u"rpm", u"rpm", -1, u"DATA"}, {u"U/min", u"RPM2", -1, u"DATA"}});
    const Item none(u"Nothing", u"k0", {});
    TempFile file("titles.csv");
    CCSVWriter writer;
    ASSERT_NE(writer.CreateCSV(file.Path()), 0);
    CParamOfflineUtility::WriteHeaderName(speed.get(), writer);
    CParamOfflineUtility::WriteHeaderName(none.get(), writer);
    CParamOfflineUtility::WriteHeaderName(nullptr, writer);
    writer.NextRow();
    CParamOfflineUtility::WriteHeaderKey(speed.get(), writer);
    CParamOfflineUtility::WriteHeaderKey(none.get(), writer);
    CParamOfflineUtility::WriteHeaderKey(nullptr, writer);
    writer.NextRow();
    writer.CloseCSV();
    EXPECT_EQ(file.Read(), "\xFF\xFE" + Le(u"\"Engine Speed (rpm)\",\"Engine Speed (U/min:<RPM2>)\",\n"
                                           u"\"dpA=\",\"dpA=\",\n"));
}

TEST(ParamOfflineUtility, GetIndexOfElement) {
    CStringArray array;
    for (const char16_t* text : {u"rpm", u"degC", u"RPM", u"rpm", u""}) array.Add(text);
    struct Case {
        const char16_t* text;
        int index;
    };
    const Case cases[] = {{u"rpm", 0}, {u"RPM", 2}, {u"degC", 1}, {u"", 4}, {u"degc", -1}, {u"rpm ", -1}};
    for (const Case& c : cases) {
        CString text(c.text);
        EXPECT_EQ(CParamOfflineUtility::GetIndexOfElement(array, text), c.index) << text.ToUtf8();
    }
    CStringArray empty;
    CString text(u"rpm");
    EXPECT_EQ(CParamOfflineUtility::GetIndexOfElement(empty, text), -1);
}

}  // namespace
