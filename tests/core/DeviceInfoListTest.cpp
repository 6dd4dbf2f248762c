/*
 * Checks the product catalogue read from ProductList.xml. CatalogueTest writes a list into a
 * temporary installation, ReadDevices parses it into CDeviceInfo entries, and the tests inspect
 * the parsed codes, where "**" becomes all bits set and an absent code becomes 0. They also cover
 * matching with IsSameDevice in both directions, lookup by the whole name versus by
 * comma-separated parts, and UpdateDeviceInfo filling an ECU record from the first match. Further
 * tests cover the CANTimeout element pushed into CLogicalManager, skipped elements, the empty
 * results left by malformed or missing files, copy rules, and the installed sample list.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/TempInstallation.h"
#include "core/DeviceInfo.h"
#include "core/DeviceInfoList.h"
#include "core/LogicalManager.h"
#include "utillib/XmlReader.h"

namespace {

// The value a "**" code is stored as; on either side of a comparison it matches any code.
constexpr DWORD kAny = 0xFFFFFFFF;

// A catalogue read from a product list written into a throw-away installation.
class CatalogueTest : public ::testing::Test {
protected:
    // Wraps the body in a ProductList root, writes it, and rereads it with the argument-free
    // ReadDevices. That form reads the installation's product list file, and this returns the
    // number of products found.
    int ReadList(const std::string& body) {
        install.WriteFile("ProductList.xml", "<?xml version=\"1.0\"?>\n<ProductList>" + body + "</ProductList>");
        list.ReadDevices();
        return list.GetProductCount();
    }
    // Category, model upper, model lower, type upper, type lower.
    using Codes = DWORD[5];
    // Sets the five codes that IsSameDevice compares, in the order given by Codes.
    static void SetCodes(CDeviceInfo& info, const Codes& codes) {
        info.SetCategoryCode(codes[0]);
        info.SetModelCodeUpper(codes[1]);
        info.SetModelCodeLower(codes[2]);
        info.SetTypeCodeUpper(codes[3]);
        info.SetTypeCodeLower(codes[4]);
    }

    TempInstallation install;
    CDeviceInfoList list;
};

TEST_F(CatalogueTest, ProductAttributesWildcardsAndSerials) {
    // Codes are read as hex with or without "0x", so "1F" gives 0x1F and "a0" gives 0xA0. The
    // Protocol value " 2", with its leading space, still reads as 2.
    ASSERT_EQ(ReadList(R"(
        <ProductInfo Name="QR310" CategoryCode="1F" ModelCodeUpper="0x21" ModelCodeLower="**" TypeCodeUpper="a0"
                     DataVersionCode="**" Rewrite="1" ModelXmlName="Model.xml" Protocol=" 2">
          <Serial Value="S-1"/><serial Value="S-2"/><Other Value="no"/><Serial/>
        </ProductInfo>)"), 1);
    const CDeviceInfo* p = list.GetProductAt(0);
    EXPECT_EQ(p->GetName(), CString(u"QR310"));
    EXPECT_EQ(p->GetCategoryCode(), 0x1Fu);
    EXPECT_EQ(p->GetModelCodeUpper(), 0x21u);
    EXPECT_EQ(p->GetModelCodeLower(), kAny);
    EXPECT_EQ(p->GetTypeCodeUpper(), 0xA0u);
    EXPECT_EQ(p->GetTypeCodeLower(), 0u) << "absent is 0, not the wildcard";
    EXPECT_EQ(p->GetDataVersionCode(), kAny);
    EXPECT_EQ(p->GetRewrite(), 1u);
    EXPECT_EQ(p->GetModelFileName(), CString(u"Model.xml"));
    EXPECT_EQ(p->GetProtocol(), 2);
    // Serial children are matched ignoring case, and each adds its Value; a Serial with no Value
    // adds an empty string. Other children are dropped, and no child node is kept.
    ASSERT_EQ(p->GetSerials().GetSize(), 3);
    EXPECT_EQ(p->GetSerials()[0], CString(u"S-1"));
    EXPECT_EQ(p->GetSerials()[1], CString(u"S-2")) << "\"Serial\" is compared ignoring case";
    EXPECT_EQ(p->GetSerials()[2], CString());
    EXPECT_EQ(p->GetChildCount(), 0) << "no child node survives";
    EXPECT_TRUE(p->GetDataVersionText().IsEmpty());
}

struct MatchCase {
    const char* why;
    DWORD codes[5];
    bool matches;
};

// WILD has no TypeCodeLower, so it stores 0 and matches only an ECU reporting 0 or kAny. Each of
// the five codes must be equal or kAny on either side. Each case is checked in both directions to
// show the match is symmetric.
TEST_F(CatalogueTest, WildcardAndAbsentTypeCodeLower) {
    ASSERT_EQ(ReadList(R"(
        <ProductInfo Name="WILD" CategoryCode="3" ModelCodeUpper="60" ModelCodeLower="**" TypeCodeUpper="01"/>)"), 1);
    const CDeviceInfo& product = *list.GetProductAt(0);
    const MatchCase cases[] = {
        {"any model code lower", {3, 0x60, 0x1234, 1, 0}, true},
        {"model code lower 0", {3, 0x60, 0, 1, 0}, true},
        {"type code lower absent in the list matches 0 only", {3, 0x60, 7, 1, 5}, false},
        {"an ECU reporting all bits set matches anything", {3, 0x60, 7, 1, kAny}, true},
        {"category differs", {2, 0x60, 7, 1, 0}, false},
        {"model code upper differs", {3, 0x61, 7, 1, 0}, false},
        {"type code upper differs", {3, 0x60, 7, 2, 0}, false},
        {"the ECU side may be the wildcard too", {kAny, kAny, 7, kAny, 0}, true},
    };
    for (const MatchCase& c : cases) {
        CDeviceInfo ecu;
        SetCodes(ecu, c.codes);
        EXPECT_EQ(ecu.IsSameDevice(product), c.matches) << c.why;
        EXPECT_EQ(product.IsSameDevice(ecu), c.matches) << c.why << " (either side)";
    }
}

// Only the five codes decide a match; version, rewrite flag, name and protocol differ here, and
// the two devices still match.
TEST_F(CatalogueTest, DataVersionRewriteNamesAndProtocolAreNotCompared) {
    CDeviceInfo a, b;
    SetCodes(a, {1, 2, 3, 4, 5});
    SetCodes(b, {1, 2, 3, 4, 5});
    b.SetDataVersionCode(9);
    b.SetRewrite(1);
    b.SetName(u"other");
    b.SetProtocol(3);
    EXPECT_TRUE(a.IsSameDevice(b));
}

// GetDeviceProtocol splits each Name on commas and compares the parts ignoring case, taking the
// first product in list order. So "pz400" gets 2 from "QR310,PZ400", not 3. A prefix, the whole
// comma name and an empty name give 0. GetDeviceInfo instead compares the whole Name, also
// ignoring case.
TEST_F(CatalogueTest, CommaSeparatedNameIsFoundByProtocolButNotByWholeName) {
    ASSERT_EQ(ReadList(R"(
        <ProductInfo Name="SL200" Protocol="1"/>
        <ProductInfo Name="QR310,PZ400" Protocol="2"/>
        <ProductInfo Name="PZ400" Protocol="3"/>)"), 3);
    struct { const char16_t* name; int protocol; } protocols[] = {
        {u"QR310", 2}, {u"pz400", 2}, {u"Qr310", 2}, {u"sl200", 1},
        {u"QR31", 0}, {u"QR310,PZ400", 0}, {u"", 0}, {u"unknown", 0},
    };
    for (const auto& c : protocols)
        EXPECT_EQ(list.GetDeviceProtocol(c.name), c.protocol) << CString(c.name).ToUtf8();

    EXPECT_EQ(list.GetDeviceInfo(u"QR310"), nullptr) << "the whole name is compared";
    ASSERT_NE(list.GetDeviceInfo(u"pz400"), nullptr);
    EXPECT_EQ(list.GetDeviceInfo(u"pz400")->GetProtocol(), 3) << "the product named PZ400 alone";
    ASSERT_NE(list.GetDeviceInfo(u"qr310,PZ400"), nullptr);
    const CDeviceInfoList& constList = list;
    // The const overload returns the same stored entry, not a copy.
    EXPECT_EQ(constList.GetDeviceInfo(u"SL200"), list.GetProductAt(0));
}

// Both FIRST, with its wildcards, and SECOND match the ECU; the scan in list order makes FIRST
// win. Name, model file, protocol and rewrite flag come from the catalogue, while the ECU's own
// codes and data version stay. With no match, UpdateDeviceInfo returns 0 and clears the name.
TEST_F(CatalogueTest, UpdateDeviceInfoTakesTheFirstMatchAndKeepsTheReportedCodes) {
    ASSERT_EQ(ReadList(R"(
        <ProductInfo Name="OTHER" CategoryCode="9" ModelCodeUpper="1" Protocol="1"/>
        <ProductInfo Name="FIRST" CategoryCode="3" ModelCodeUpper="60" ModelCodeLower="**" TypeCodeUpper="**"
                     TypeCodeLower="**" Rewrite="1" ModelXmlName="First.xml" Protocol="3"/>
        <ProductInfo Name="SECOND" CategoryCode="3" ModelCodeUpper="60" ModelCodeLower="3" TypeCodeUpper="1"
                     TypeCodeLower="3" ModelXmlName="Second.xml" Protocol="2"/>)"), 3);
    CDeviceInfo ecu;
    SetCodes(ecu, {3, 0x60, 3, 1, 3});
    ecu.SetDataVersionCode(0x12);
    EXPECT_EQ(list.UpdateDeviceInfo(ecu), 1);
    EXPECT_EQ(ecu.GetName(), CString(u"FIRST"));
    EXPECT_EQ(ecu.GetModelFileName(), CString(u"First.xml"));
    EXPECT_EQ(ecu.GetProtocol(), 3);
    EXPECT_EQ(ecu.GetRewrite(), 1u);
    EXPECT_EQ(ecu.GetModelCodeLower(), 3u) << "the ECU's own codes stay";
    EXPECT_EQ(ecu.GetTypeCodeLower(), 3u);
    EXPECT_EQ(ecu.GetDataVersionCode(), 0x12u);

    CDeviceInfo unknown;
    SetCodes(unknown, {4, 0x60, 3, 1, 3});
    unknown.SetName(u"stale");
    EXPECT_EQ(list.UpdateDeviceInfo(unknown), 0);
    EXPECT_TRUE(unknown.GetName().IsEmpty());
}

// The manager is a singleton that keeps values between reads, so the defaults are set again before
// each case. A CANTimeout element sets all five values, and any attribute it lacks becomes 0.
// Without the element, the manager's values are left unchanged.
TEST_F(CatalogueTest, CanTimeoutGoesToTheManager) {
    CLogicalManager* manager = CLogicalManager::GetInstance();
    struct Case {
        const char* why;
        const char* element;
        int request, response, read, identification, retry;
    };
    const Case cases[] = {
        {"absent element keeps the defaults", "", 95, 1000, 100, 400, 3},
        {"all five", R"(<CANTimeout RequestTimeout="10" ResponseTimeout="20" ReadTimeout="30"
                                    DeviceIdentificationTimeout="40" RetryCount="5"/>)", 10, 20, 30, 40, 5},
        {"only RetryCount: the four time-outs are 0", R"(<CANTimeout RetryCount="7"/>)", 0, 0, 0, 0, 7},
        {"element name ignores case", R"(<cantimeout RequestTimeout="1"/>)", 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        manager->SetRequestTimeout(95);
        manager->SetResponseTimeout(1000);
        manager->SetReadTimeout(100);
        manager->SetDeviceIdentificationTimeout(400);
        manager->SetRetryCount(3);
        EXPECT_EQ(ReadList(std::string("<ProductInfo Name=\"A\"/>") + c.element), 1) << c.why;
        EXPECT_EQ(manager->GetRequestTimeout(), c.request) << c.why;
        EXPECT_EQ(manager->GetResponseTimeout(), c.response) << c.why;
        EXPECT_EQ(manager->GetReadTimeout(), c.read) << c.why;
        EXPECT_EQ(manager->GetDeviceIdentificationTimeout(), c.identification) << c.why;
        EXPECT_EQ(manager->GetRetryCount(), c.retry) << c.why;
    }
}

TEST_F(CatalogueTest, OtherElementsAreSkippedWithTheirContents) {
    // Only top-level ProductInfo elements with exactly that case are read. Unlike Serial,
    // "productinfo" is skipped, and so is a ProductInfo nested inside another element.
    ASSERT_EQ(ReadList(R"(
        <productinfo Name="LOWER"/>
        <Group><ProductInfo Name="NESTED"/></Group>
        <ProductInfo Name="KEPT"/>
        <Notes>text</Notes>
        <ProductInfo Name="ALSO"/>)"), 2);
    EXPECT_EQ(list.GetProductAt(0)->GetName(), CString(u"KEPT"));
    EXPECT_EQ(list.GetProductAt(1)->GetName(), CString(u"ALSO"));
}

TEST_F(CatalogueTest, MissingOrMalformedListLeavesTheCatalogueEmpty) {
    // A second reading replaces the earlier products instead of adding to them.
    ASSERT_EQ(ReadList(R"(<ProductInfo Name="A"/><ProductInfo Name="B"/>)"), 2);
    EXPECT_EQ(ReadList(R"(<ProductInfo Name="C"/>)"), 1) << "a second reading replaces the first";

    install.WriteFile("ProductList.xml", "<ProductList><ProductInfo Name=\"A\"></ProductList>");
    // With a path, ReadDevices returns a success flag: 0 here for the unclosed ProductInfo, and 1
    // for the sample list below. A failed read leaves no products.
    EXPECT_EQ(list.ReadDevices(CPathInfo::GetInstance()->GetProductListFile()), 0);
    EXPECT_EQ(list.GetProductCount(), 0);

    std::filesystem::remove(install.Base() / "ProductList.xml");
    list.ReadDevices();
    EXPECT_EQ(list.GetProductCount(), 0);
}

// Assignment copies the codes, data version text, name and model file name, but keeps the target's
// own protocol (1, not 3) and takes no serials.
TEST_F(CatalogueTest, CopyTakesCodesNamesAndTextsButNotSerialsOrProtocol) {
    ASSERT_EQ(ReadList(R"(<ProductInfo Name="A" CategoryCode="1" ModelCodeUpper="2" ModelCodeLower="3"
        TypeCodeUpper="4" TypeCodeLower="5" DataVersionCode="6" Rewrite="7" ModelXmlName="A.xml" Protocol="3">
        <Serial Value="S"/></ProductInfo>)"), 1);
    CDeviceInfo& source = *list.GetProductAt(0);
    source.SetDataVersionText(u"06");
    CDeviceInfo copy;
    copy.SetProtocol(1);
    copy = source;
    EXPECT_EQ(copy.GetCategoryCode(), 1u);
    EXPECT_EQ(copy.GetModelCodeUpper(), 2u);
    EXPECT_EQ(copy.GetModelCodeLower(), 3u);
    EXPECT_EQ(copy.GetTypeCodeUpper(), 4u);
    EXPECT_EQ(copy.GetTypeCodeLower(), 5u);
    EXPECT_EQ(copy.GetDataVersionCode(), 6u);
    EXPECT_EQ(copy.GetRewrite(), 7u);
    EXPECT_EQ(copy.GetDataVersionText(), CString(u"06"));
    EXPECT_EQ(copy.GetName(), CString(u"A"));
    EXPECT_EQ(copy.GetModelFileName(), CString(u"A.xml"));
    EXPECT_EQ(copy.GetProtocol(), 1);
    EXPECT_EQ(copy.GetSerials().GetSize(), 0);
}

TEST_F(CatalogueTest, SampleListCataloguesEveryProtocolATwoNameProductAndAWildcardSeries) {
    // Reads the sample list shipped with the build, not the temporary installation's file.
    ASSERT_EQ(list.ReadDevices(CString(KVTLL_SAMPLE_DIR "/ProductList.xml")), 1);
    bool protocols[4] = {};
    bool twoNames = false, wildcard = false;
    for (int i = 0; i < list.GetProductCount(); ++i) {
        const CDeviceInfo* p = list.GetProductAt(i);
        ASSERT_GE(p->GetProtocol(), 1);
        ASSERT_LE(p->GetProtocol(), 3);
        // Protocol is asserted to lie in 1 to 3 first, so it can index the four-slot array; slot 0
        // stays unused.
        protocols[p->GetProtocol()] = true;
        twoNames |= p->GetName().Find(u',') >= 0;
        wildcard |= p->GetModelCodeLower() == kAny || p->GetTypeCodeLower() == kAny;
        EXPECT_FALSE(p->GetModelFileName().IsEmpty()) << p->GetName().ToUtf8();
    }
    EXPECT_TRUE(protocols[1] && protocols[2] && protocols[3]);
    EXPECT_TRUE(twoNames);
    EXPECT_TRUE(wildcard);
    // Every installed sample model is catalogued under its folder name.
    for (const char16_t* installed : {u"SL200", u"LF400", u"CN600"})
        EXPECT_NE(list.GetDeviceInfo(installed), nullptr) << CString(installed).ToUtf8();
}

}  // namespace
