// Loading model definitions: the section rules of ReadParameter (read type, page flags,
// device type, feature list, drive recorder name), the language file name, repeated
// readings into the same model, and the sample installation's models.
#include <string>

#include <gtest/gtest.h>

#include "core/LogicalManager.h"
#include "env/PathInfo.h"
#include "platform/Bool.h"
#include "support/TempInstallation.h"
#include "model/DTCItem.h"
#include "model/DTCList.h"
#include "model/HistoryList.h"
#include "model/KVTDataGroup.h"
#include "model/KVTDataItem.h"
#include "model/KVTDataList.h"
#include "model/KVTDataTestList.h"
#include "model/KVTDataTypeList.h"
#include "model/ModelParameter.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "platform/FileSystem.h"
#include "support/TempFolder.h"

namespace {

using M = CModelParameter;

// Small sections that the tests combine into model files.
const std::string kProduct = R"(<ProductInfo DeviceType="STD" Name="T1"/>)";
const std::string kProductGen = R"(<ProductInfo DeviceType="GEN" Name="T1"/>)";
// Two parameters, RPM with one format and ECT with none. Tests expect an item count of 2, and the
// language file test matches the Lid values P_RPM and U_RPM.
const std::string kGeneral = R"(
  <General><ParameterList>
    <Parameter Key="RPM" Lid="P_RPM" Name="Engine speed"><FormatList><Format Unit="rpm" Lid="U_RPM"/></FormatList></Parameter>
    <Parameter Key="ECT" Lid="P_ECT" Name="Coolant"/>
  </ParameterList></General>)";
// A single data type, which tests look up by the name OnOff to prove that the data type list was
// built.
const std::string kTypes = R"(<DataTypeList><DataType Name="OnOff"><DataValue DeviceValue="0" DisplayValue="OFF" Lid="D0"/></DataType></DataTypeList>)";
// Table T1 "Engine" refers to both keys defined in kGeneral, so its group is expected to have 2
// children.
const std::string kDataList = R"(<DataList><Table Lid="T1" Name="Engine"><Item Key="RPM"/><Item Key="ECT"/></Table></DataList>)";
const std::string kSimple = R"(<SimpleDiagnosis><Table Lid="T2" Name="Idle"><Item Key="RPM"/></Table></SimpleDiagnosis>)";
// kDTCA has one item and kDTCB has two. These counts, 1 and 2, are what TwoDTCListsStayInFileOrder
// uses to tell the lists apart, along with their Type values.
const std::string kDTCA = R"(<DTCList Type="Persistent"><DTCGroup><DTCItem Lid="A1" Name="first list"/></DTCGroup></DTCList>)";
const std::string kDTCB = R"(<DTCList Type="Volatile"><DTCGroup><DTCItem Lid="B1" Name="second list"/><DTCItem Lid="B2"/></DTCGroup></DTCList>)";
// The Count attribute is read back unchanged, so GetCount is expected to return 4.
const std::string kHistory = R"(<HistoryList Count="4"><ParameterList><Parameter Key="H1"/></ParameterList><HistoryGroup/></HistoryList>)";
const std::string kFunctionTest = R"(
  <FunctionTest><DataTestTableList><Group Group="T"><Item Lid="F1" Name="Pump"><Test Method="0"/></Item></Group></DataTestTableList></FunctionTest>)";
// These are two InitialSettings variants. Only the one with a TableList activates the initial
// settings page; a DataTestTableList alone builds a test list but leaves the page off.
const std::string kInitialTestsOnly = R"(
  <InitialSettings><DataTestTableList><Group Group="S"><Item Lid="I1" Name="Idle"/></Group></DataTestTableList></InitialSettings>)";
const std::string kInitialTables = R"(
  <InitialSettings><TableList><Table Lid="T3" Name="Stored"><Item Key="RPM"/></Table></TableList></InitialSettings>)";
// The negative TimeStamp shows that the sign survives reading: GetTimeStamp is expected to return
// -5.
const std::string kDriveRecorder = R"(<DriveRecorder Count="2"><ParameterList><Parameter Key="D1"/></ParameterList><HistoryGroup TimeStamp="-5"/></DriveRecorder>)";
const std::string kRewrite = R"(<RewriteMode><ParameterList SFT="3B"><Parameter Name="Idle"/></ParameterList></RewriteMode>)";
const std::string kSchedule = R"(<MaintananceScheduleList><ParameterList><Parameter Name="Oil"/></ParameterList></MaintananceScheduleList>)";
// This holds one of each section, but only kDTCA (so exactly one DTC list) and kInitialTables (so
// the initial settings page turns on). The single DTC list is what
// AFileThatCannotBeOpenedChangesNothing later counts.
const std::string kAllSections = kProduct + kGeneral + kTypes + kDTCA + kHistory + kDataList + kSimple + kInitialTables +
                                 kFunctionTest + kDriveRecorder + kRewrite + kSchedule;

// Each test gets its own installation and folder but reads into the manager's single model. Within
// a test, consecutive Read calls therefore reuse the same object, which is what the replacement
// tests rely on.
class ModelLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // This locale is paired with the code USE in the language cases, so WriteLanguage's
        // default Model.USE.xml is the file the model picks up next to Model.xml.
        SetUserLangID(0x409);
        // The pointer is fetched afresh in every test because ManagerShortcutsReachTheModel swaps
        // the manager's model; later tests then read into whatever the manager holds.
        m_pModel = CLogicalManager::GetInstance()->GetModelParameter();
    }
    // Resetting the locale keeps a later test from inheriting the language chosen here or inside a
    // test.
    void TearDown() override { SetUserLangID(0); }

    // Writes a model file with these sections (and, optionally, its US English language file).
    CString WriteModel(const std::string& sections, const std::string& name = "Model.xml") {
        // The default name Model.xml makes GetLanguageFilePath resolve to Model.USE.xml in the
        // same folder, the file WriteLanguage writes.
        const std::string path = m_folder.File(name);
        TempFolder::Write(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModelDefinition>" + sections +
                                    "</ModelDefinition>");
        return CString(path);
    }
    void WriteLanguage(const std::string& sections, const std::string& name = "Model.USE.xml") {
        TempFolder::Write(m_folder.File(name), "<Language>" + sections + "</Language>");
    }
    // Protocol and read mask are set before every reading because both persist on the shared
    // model. The result is ReadParameter's: the tests expect 1 for a readable file and 0 for a
    // missing or truncated one.
    int Read(const std::string& sections, int protocol = 2, int mask = M::READ_ALL_SECTIONS) {
        m_pModel->SetTargetProtocol(protocol);
        m_pModel->SetReadType(mask);
        return m_pModel->ReadParameter(WriteModel(sections));
    }
    // Indices are collected in ascending order, and EXPECT_EQ compares whole vectors, so expected
    // page lists must be written in the same ascending index order.
    std::vector<int> ActivePages() const {
        std::vector<int> pages;
        for (int i = 0; i < M::PAGE_COUNT; ++i)
            if (m_pModel->GetPageActive(i)) pages.push_back(i);
        return pages;
    }
    // GetAt is used without a bounds check; callers check GetSize first.
    static CDTCList* DTCListAt(CModelParameter* pModel, int i) {
        return static_cast<CDTCList*>(pModel->GetDTCList()->GetAt(i));
    }

    TempInstallation m_install;
    TempFolder m_folder;
    // This is not owned by the fixture: it points at the manager's model.
    CModelParameter* m_pModel = nullptr;
};

TEST_F(ModelLoading, EverySectionIsBuiltAndMarksItsPage) {
    ASSERT_EQ(Read(kAllSections), 1);
    EXPECT_EQ(ActivePages(), (std::vector<int>{M::PARAM_DTC, M::PARAM_ALL_HISTORY, M::PARAM_DATA_LIST,
                                               M::PARAM_SIMPLE_DIAGNOSIS, M::PARAM_FUNCTION_TEST,
                                               M::PARAM_INITIAL_SETTINGS, M::PARAM_DRIVE_RECORDER,
                                               M::PARAM_REWRITE_MODE, M::PARAM_MAINTENANCE_SCHEDULE}));
    ASSERT_NE(m_pModel->GetParamList(), nullptr);
    EXPECT_EQ(m_pModel->GetParamList()->GetItemCount(), 2);
    ASSERT_NE(m_pModel->GetDataList(), nullptr);
    const auto* pGroup = dynamic_cast<const CKVTDataGroup*>(m_pModel->GetDataList()->GetChildAt(0));
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->GetChildCount(), 2);
    EXPECT_EQ(m_pModel->GetHistoryList()->GetCount(), 4);
    EXPECT_EQ(m_pModel->GetDriveRecorderList()->GetHistoryGroup()->GetTimeStamp(), -5);
    EXPECT_NE(m_pModel->GetDataTypeList()->GetDataType(u"OnOff"), nullptr);
    // DeviceType="STD" from kProduct maps to the standard device type.
    EXPECT_EQ(m_pModel->GetDeviceType(), M::DEVICE_TYPE_STANDARD);
}

// A generator controller never offers the function test, however full its section is.
TEST_F(ModelLoading, GeneratorDeviceTypeDisablesTheFunctionTest) {
    struct Case {
        // A reference to the namespace constants, which outlive the loop.
        const std::string& product;
        int expectedDeviceType;
        int expectedPage;
    };
    const Case cases[] = {
        {kProductGen, M::DEVICE_TYPE_GENERATOR, 0},
        {kProduct, M::DEVICE_TYPE_STANDARD, 1},
    };
    // Both cases read into the same model one after the other. The standard case following the
    // generator case also shows the generator setting does not stick.
    for (const Case& c : cases) {
        ASSERT_EQ(Read(c.product + kFunctionTest), 1);
        EXPECT_EQ(m_pModel->GetDeviceType(), c.expectedDeviceType);
        EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_FUNCTION_TEST), c.expectedPage);
        // The function test list exists exactly when its page is active, so a generator controller
        // has no list at all.
        EXPECT_EQ(m_pModel->GetFunctionalTestDataTestList() != nullptr, c.expectedPage == 1);
    }
}

TEST_F(ModelLoading, TwoDTCListsStayInFileOrder) {
    // kGeneral sits between the two lists to show that an unrelated section in between does not
    // disturb their order.
    ASSERT_EQ(Read(kDTCA + kGeneral + kDTCB), 1);
    ASSERT_EQ(m_pModel->GetDTCList()->GetSize(), 2);
    EXPECT_EQ(DTCListAt(m_pModel, 0)->GetType(), u"Persistent");
    EXPECT_EQ(DTCListAt(m_pModel, 0)->GetItemCount(), 1);
    EXPECT_EQ(DTCListAt(m_pModel, 1)->GetType(), u"Volatile");
    EXPECT_EQ(DTCListAt(m_pModel, 1)->GetItemCount(), 2);
    EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_DTC), 1);
}

TEST_F(ModelLoading, ReadTypeDataListBuildsOnlyWhatTheDataListNeeds) {
    // Even with only READ_DATA_LIST, the parameter and data type lists are expected, since data
    // items are resolved against parameters.
    ASSERT_EQ(Read(kAllSections, 2, M::READ_DATA_LIST), 1);
    EXPECT_NE(m_pModel->GetParamList(), nullptr);
    EXPECT_NE(m_pModel->GetDataTypeList(), nullptr);
    EXPECT_NE(m_pModel->GetDataList(), nullptr);
    // The DTC container stays non-null and is merely emptied, unlike the other lists, which are
    // null when their section is not read.
    EXPECT_TRUE(m_pModel->GetDTCList()->IsEmpty());
    EXPECT_EQ(m_pModel->GetHistoryList(), nullptr);
    EXPECT_EQ(m_pModel->GetSimpleDiagnosisDataList(), nullptr);
    EXPECT_EQ(m_pModel->GetInitialSettingDataList(), nullptr);
    EXPECT_EQ(m_pModel->GetFunctionalTestDataTestList(), nullptr);
    EXPECT_EQ(m_pModel->GetDriveRecorderList(), nullptr);
    EXPECT_EQ(m_pModel->GetRewriteModeList(), nullptr);
    EXPECT_EQ(m_pModel->GetMaintenanceScheduleList(), nullptr);
    EXPECT_EQ(ActivePages(), std::vector<int>{M::PARAM_DATA_LIST});
}

TEST_F(ModelLoading, ReadTypeZeroSkipsEvenTheDataTypes) {
    // A mask of 0 skips the data types as well. With the full mask they are read on every
    // protocol, as SectionsDependOnTheProtocol checks.
    ASSERT_EQ(Read(kAllSections, 2, 0), 1);
    EXPECT_EQ(m_pModel->GetDataTypeList(), nullptr);
    EXPECT_EQ(m_pModel->GetParamList(), nullptr);
    EXPECT_TRUE(ActivePages().empty());
}

TEST_F(ModelLoading, InitialSettingsPageNeedsDataTables) {
    // The first reading builds only the test list; the second, into the same model, adds tables
    // and turns the page on.
    ASSERT_EQ(Read(kGeneral + kInitialTestsOnly), 1);
    EXPECT_NE(m_pModel->GetInitialSettingDataTestList(), nullptr);
    EXPECT_EQ(m_pModel->GetInitialSettingDataList(), nullptr);
    EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_INITIAL_SETTINGS), 0);

    ASSERT_EQ(Read(kGeneral + kInitialTables), 1);
    EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_INITIAL_SETTINGS), 1);
}

// "DriveRecorder" alone is compared ignoring case.
TEST_F(ModelLoading, SectionNamesAreCaseSensitiveExceptDriveRecorder) {
    // The lowercase driverecorder is accepted even with no children (Count="1" alone builds the
    // list), while the lowercase datalist is ignored entirely.
    ASSERT_EQ(Read(kGeneral + R"(<driverecorder Count="1"/><datalist><Table Lid="T"/></datalist>)"), 1);
    EXPECT_NE(m_pModel->GetDriveRecorderList(), nullptr);
    EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_DRIVE_RECORDER), 1);
    EXPECT_EQ(m_pModel->GetDataList(), nullptr);
    EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_DATA_LIST), 0);
}

// Drive recorder, rewrite mode and maintenance schedule exist on the length-framed
// protocol only; protocols without section classes read nothing but the data types.
TEST_F(ModelLoading, SectionsDependOnTheProtocol) {
    struct Case {
        int protocol;
        std::vector<int> pages;
    };
    // Protocols 1 and 3 get the same six pages, and 0 and 4 get none. The drive recorder list
    // stays null on every one of them.
    const Case cases[] = {
        {1, {M::PARAM_DTC, M::PARAM_ALL_HISTORY, M::PARAM_DATA_LIST, M::PARAM_SIMPLE_DIAGNOSIS,
             M::PARAM_FUNCTION_TEST, M::PARAM_INITIAL_SETTINGS}},
        {3, {M::PARAM_DTC, M::PARAM_ALL_HISTORY, M::PARAM_DATA_LIST, M::PARAM_SIMPLE_DIAGNOSIS,
             M::PARAM_FUNCTION_TEST, M::PARAM_INITIAL_SETTINGS}},
        {0, {}},
        {4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        ASSERT_EQ(Read(kAllSections, c.protocol), 1);
        EXPECT_EQ(ActivePages(), c.pages);
        EXPECT_NE(m_pModel->GetDataTypeList(), nullptr);
        EXPECT_EQ(m_pModel->GetDriveRecorderList(), nullptr);
        // A parameter list is built only on protocols 1 to 3; 0 and 4 read only data types.
        EXPECT_EQ(m_pModel->GetParamList() != nullptr, c.protocol >= 1 && c.protocol <= 3);
    }
}

TEST_F(ModelLoading, CANFunctionTestIsReadOnTheCANProtocolOnly) {
    // The group has no Group attribute and the item no Name: a bare item is enough to turn the
    // page on for protocol 3.
    const std::string section = kProduct + R"(<CANFunctionTest><DataTestTableList><Group><Item Lid="C"/></Group></DataTestTableList></CANFunctionTest>)";
    ASSERT_EQ(Read(section, 3), 1);
    EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_FUNCTION_TEST), 1);
    // The same file on protocol 2 leaves the function test page off, because it has no
    // FunctionTest section.
    ASSERT_EQ(Read(section, 2), 1);
    EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_FUNCTION_TEST), 0);
}

TEST_F(ModelLoading, LengthFramedDTCListsNeedAKnownType) {
    // On protocol 2 the unknown-typed list is dropped and kDTCA kept, giving 1. On protocol 1 the
    // unknown-typed list alone is kept, also giving 1.
    ASSERT_EQ(Read(R"(<DTCList Type="Other"><DTCGroup/></DTCList>)" + kDTCA, 2), 1);
    EXPECT_EQ(m_pModel->GetDTCList()->GetSize(), 1);
    ASSERT_EQ(Read(R"(<DTCList Type="Other"><DTCGroup/></DTCList>)", 1), 1);
    EXPECT_EQ(m_pModel->GetDTCList()->GetSize(), 1);
}

TEST_F(ModelLoading, VersionsAndTheirDefaults) {
    ASSERT_EQ(Read(R"(<Model Version="2.4"/><Format Version="2.1"/>)", 2), 1);
    EXPECT_EQ(m_pModel->GetModelVersion(), u"2.4");
    EXPECT_EQ(m_pModel->GetFormatVersion(), u"2.1");
    EXPECT_EQ(m_pModel->IsOldKey(), 1);   // the key version is never set

    // An empty Model version falls back to 0.1, and on protocol 3 a Format element without a
    // Version gives 3.0.
    ASSERT_EQ(Read(R"(<Model Version=""/><Format/>)", 3), 1);
    EXPECT_EQ(m_pModel->GetModelVersion(), u"0.1");
    EXPECT_EQ(m_pModel->GetFormatVersion(), u"3.0");

    // A file without the elements does not inherit the previous file's versions.
    ASSERT_EQ(Read(kProduct, 1), 1);
    EXPECT_EQ(m_pModel->GetModelVersion(), u"0.1");
    // On protocol 1 the missing format version stays empty, so the format default differs by
    // protocol, while the model version falls back to 0.1 either way.
    EXPECT_EQ(m_pModel->GetFormatVersion(), u"");
}

TEST_F(ModelLoading, FeatureListIsReadOncePerProcess) {
    // The static flag is cleared so this reading parses the feature list whatever earlier tests in
    // the process did.
    CModelParameter::m_bFeatureList = 0;
    ASSERT_EQ(Read(R"(<FeatureList><DTC Reset="TRUE"/><DataList Reset="false"/><FunctionTest Reset="true"/>
                     <Unknown Reset="FALSE"/><AllHistory Reset="yes"/></FeatureList>)"),
              1);
    // The flags are queried through the manager rather than the model, one per page index, for
    // FEATURE_RESET only.
    const auto flags = [&] {
        std::vector<int> v;
        for (int i = 0; i < M::PAGE_COUNT; ++i)
            v.push_back(CLogicalManager::GetInstance()->HasFeature(static_cast<M::PARAM_TYPE>(i), M::FEATURE_RESET));
        return v;
    };
    // "Unknown" lands on the DTC row after "DTC" and clears it; "yes" is not "TRUE".
    const std::vector<int> first = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    // The single 1 is FunctionTest, whose lowercase "true" still counts. DataList's "false" stays
    // 0.
    EXPECT_EQ(flags(), first);
    // After the first parsed list the static flag is 1.
    EXPECT_EQ(CModelParameter::m_bFeatureList, 1);

    // Because the flag is 1, this second list with different values is skipped and every flag
    // stays as the first reading left it.
    ASSERT_EQ(Read(R"(<FeatureList><DTC Reset="TRUE"/><DataList Reset="TRUE"/><FunctionTest Reset="FALSE"/></FeatureList>)"), 1);
    EXPECT_EQ(flags(), first);
}

TEST_F(ModelLoading, AFileThatCannotBeOpenedChangesNothing) {
    ASSERT_EQ(Read(kAllSections), 1);
    m_pModel->SetTargetProtocol(2);
    // Both a missing file and a truncated document return 0. The checks below show the first
    // reading's DTC list, data list and drive recorder page all survive.
    EXPECT_EQ(m_pModel->ReadParameter(CString(m_folder.File("missing.xml"))), 0);
    TempFolder::Write(m_folder.File("broken.xml"), "<ModelDefinition><DTCList>");
    EXPECT_EQ(m_pModel->ReadParameter(CString(m_folder.File("broken.xml"))), 0);
    EXPECT_EQ(m_pModel->GetDTCList()->GetSize(), 1);
    EXPECT_NE(m_pModel->GetDataList(), nullptr);
    EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_DRIVE_RECORDER), 1);
}

// A repeated start-up reads into the manager's model again: nothing of the first reading
// may pile up or outlive it (the sanitizer run checks that nothing leaks).
TEST_F(ModelLoading, ASecondReadingReplacesTheFirst) {
    ASSERT_EQ(Read(kProduct + kGeneral + kDTCA + kDTCB + kDataList + kFunctionTest), 1);
    // One DTC list after a reading with two shows the earlier lists were dropped rather than
    // appended to.
    ASSERT_EQ(Read(kProduct + kGeneral + kDTCA + kDataList + kFunctionTest), 1);
    EXPECT_EQ(m_pModel->GetDTCList()->GetSize(), 1);

    // With only product and parameters, every earlier section's list is gone and no page stays
    // active.
    ASSERT_EQ(Read(kProduct + kGeneral), 1);
    EXPECT_TRUE(m_pModel->GetDTCList()->IsEmpty());
    EXPECT_EQ(m_pModel->GetDataList(), nullptr);
    EXPECT_EQ(m_pModel->GetFunctionalTestDataTestList(), nullptr);
    EXPECT_TRUE(ActivePages().empty());

    // A generator file after a standard one: the device type starts afresh each time.
    ASSERT_EQ(Read(kProductGen), 1);
    // This file has no ProductInfo, yet the device type is standard again and the function test
    // page turns on.
    ASSERT_EQ(Read(kFunctionTest), 1);
    EXPECT_EQ(m_pModel->GetDeviceType(), M::DEVICE_TYPE_STANDARD);
    EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_FUNCTION_TEST), 1);
}

TEST_F(ModelLoading, ARepeatedSectionReplacesTheEarlierOne) {
    // The second DataList, with tables X and Y, replaces the first: 2 children, not 3.
    ASSERT_EQ(Read(kGeneral + kDataList + R"(<DataList><Table Lid="X"/><Table Lid="Y"/></DataList>)"), 1);
    EXPECT_EQ(m_pModel->GetDataList()->GetChildCount(), 2);
}

// Data items keep their parameter definitions even when a later "General" replaces the
// list they were resolved in.
TEST_F(ModelLoading, DataItemsOutliveAReplacedParameterList) {
    const std::string kSmallerGeneral = R"(<General><ParameterList><Parameter Key="RPM"/></ParameterList></General>)";
    // kSmallerGeneral, holding only RPM, replaces the parameter list after the data list has
    // resolved its items against kGeneral.
    ASSERT_EQ(Read(kGeneral + kDataList + kSmallerGeneral), 1);
    const auto* pGroup = m_pModel->GetDataList()->GetChildAt(0);
    const auto* pItem = dynamic_cast<const CKVTDataItem*>(pGroup->GetChildAt(0));
    ASSERT_NE(pItem, nullptr);
    ASSERT_NE(pItem->GetParameterItem(), nullptr);
    EXPECT_EQ(pItem->GetParameterItem()->m_strKey, u"RPM");
    // The item's pointer differs from the new list's RPM, so it still refers to the entry from the
    // replaced list.
    EXPECT_NE(pItem->GetParameterItem(), m_pModel->GetParamList()->FindItem(u"RPM"));
    // The list a data list resolves its items in lives as long as the data list, also
    // when none of its items uses it.
    for (const std::string& dataList : {kDataList, std::string(R"(<DataList><Table Lid="T1" Name="Empty"/></DataList>)")}) {
        ASSERT_EQ(Read(kGeneral + dataList + kSmallerGeneral), 1);
        ASSERT_NE(m_pModel->GetDataList()->GetParameterList(), nullptr);
        // The count of 2 is kGeneral's, not the single parameter of the list that replaced it.
        EXPECT_EQ(m_pModel->GetDataList()->GetParameterList()->GetItemCount(), 2);
    }
}

// Each list and child carries a back-pointer, to the model or to its parent list.
TEST_F(ModelLoading, EveryListKnowsItsModel) {
    ASSERT_EQ(Read(kAllSections), 1);
    EXPECT_EQ(m_pModel->GetSimpleDiagnosisDataList()->GetModelParameter(), m_pModel);
    EXPECT_EQ(m_pModel->GetDataList()->GetChildAt(0)->GetParent(), m_pModel->GetDataList());
    EXPECT_EQ(m_pModel->GetParamList()->GetModelParameter(), m_pModel);
    EXPECT_EQ(DTCListAt(m_pModel, 0)->GetModelParameter(), m_pModel);
}

// The manager reads the model file of its paths, for its own target protocol (none yet
// here: only the data types, which every protocol reads).
TEST_F(ModelLoading, ManagerReadsTheModelFileOfItsPaths) {
    // The model goes under CONF/QR310/Operation with a root element named M and model version 7.7.
    // That version proves this file, not an earlier one, was read.
    m_install.WriteFile("CONF/QR310/Operation/Model.xml",
                        R"(<M><Model Version="7.7"/>)" + kTypes + kGeneral + "</M>");
    CPathInfo::GetInstance()->Initialize(u"QR310", u"Model.xml", u"1");
    CLogicalManager& manager = *CLogicalManager::GetInstance();
    // ReadParam takes the file name from the path info and reads it into the manager's model.
    manager.ReadParam();
    EXPECT_EQ(CString(manager.GetParameterFileName()), CPathInfo::GetInstance()->GetModelFile());
    EXPECT_EQ(m_pModel->GetModelVersion(), u"7.7");
    EXPECT_EQ(m_pModel->GetTargetProtocol(), manager.GetTargetProtocol());
    EXPECT_NE(manager.GetDataTypeList(), nullptr);
    // No parameter list is expected, because without a target protocol only the data types are
    // read.
    EXPECT_EQ(manager.GetParamList(), nullptr);
}

// A locale and the code the test expects for it. An empty code means the locale has none.
struct LanguageCase {
    WORD langId;
    const char* code;
};

class LanguageFileName : public ::testing::TestWithParam<LanguageCase> {
protected:
    void TearDown() override { SetUserLangID(0); }
};

TEST_P(LanguageFileName, CodeOfTheLocaleBeforeTheExtension) {
    SetUserLangID(GetParam().langId);
    // The string is pre-filled so the case with no code can show GetLangModelExt leaves its
    // argument untouched.
    CString code(u"kept");
    CModelParameter::GetLangModelExt(code);
    const std::string expected = GetParam().code;
    EXPECT_EQ(code.ToUtf8(), expected.empty() ? "kept" : expected);
    // For the locale without a code the expected path is "Model..xml", the empty code standing
    // between the two dots.
    EXPECT_EQ(CModelParameter::GetLanguageFilePath(u"/inst/CONF/QR310/Operation/Model.xml").ToUtf8(),
              "/inst/CONF/QR310/Operation/Model." + expected + ".xml");
}

INSTANTIATE_TEST_SUITE_P(Locales, LanguageFileName,
                         ::testing::Values(LanguageCase{0x409, "USE"}, LanguageCase{0x809, "ENG"},
                                           LanguageCase{0x40C, "FRA"}, LanguageCase{0x407, "DEU"},
                                           LanguageCase{0x410, "ITA"}, LanguageCase{0x411, "JPN"},
                                           LanguageCase{0x40A, "ESP"}, LanguageCase{0x413, ""}));

// Dots in directory names are left alone. A file name without an extension gets the code appended
// after a new dot: "/a.b/Model" becomes "/a.b/Model.DEU". This plain test sets and clears the
// locale itself, with no fixture.
TEST(LanguageFilePath, OnlyTheFinalExtensionOfTheFileNameCounts) {
    SetUserLangID(0x407);
    EXPECT_EQ(CModelParameter::GetLanguageFilePath(u"/a.xml/b.xml.d/Model.xml").ToUtf8(), "/a.xml/b.xml.d/Model.DEU.xml");
    EXPECT_EQ(CModelParameter::GetLanguageFilePath(u"/a.b/Model").ToUtf8(), "/a.b/Model.DEU");
    SetUserLangID(0);
}

TEST_F(ModelLoading, LanguageFileReplacesTexts) {
    // Entries are matched by Lid. The RPM parameter gets a new name and its format a new unit, and
    // DTC A1 a name and description. Table T1 has an empty name, and table T2 gets a new one.
    WriteLanguage(R"(<general_parameterlist><Parameter Lid="P_RPM" Name="Engine Speed"><Format Lid="U_RPM" Unit="1/min"/></Parameter></general_parameterlist>
                     <DTCList_Group><Item Lid="A1" Name="Translated" Description="Text"/></DTCList_Group>
                     <DataList><Table Lid="T1" Name=""/></DataList>
                     <SimpleDiagnosis><Table Lid="T2" Name="Idle check"/></SimpleDiagnosis>)");
    // Read writes Model.xml, so the Model.USE.xml written above is picked up for the current
    // locale.
    ASSERT_EQ(Read(kGeneral + kDTCA + kDataList + kSimple), 1);
    const CParameterItem* pRpm = m_pModel->GetParamList()->FindItem(u"RPM");
    EXPECT_EQ(pRpm->m_strName, u"Engine Speed");
    // The unit is replaced through the Format entry's Lid U_RPM.
    EXPECT_EQ(pRpm->GetUnits().GetAt(0), u"1/min");
    EXPECT_EQ(m_pModel->GetParamList()->FindItem(u"ECT")->m_strName, u"Coolant");   // no entry: kept
    const auto* pDTC = dynamic_cast<const CDTCItem*>(DTCListAt(m_pModel, 0)->GetChildAt(0)->GetChildAt(0));
    EXPECT_EQ(pDTC->m_strName, u"Translated");
    EXPECT_EQ(pDTC->m_strDescription, u"Text");
    // An empty name leaves the table's own.
    EXPECT_EQ(dynamic_cast<const CKVTDataGroup*>(m_pModel->GetDataList()->GetChildAt(0))->GetName(), u"Engine");
    EXPECT_EQ(dynamic_cast<const CKVTDataGroup*>(m_pModel->GetSimpleDiagnosisDataList()->GetChildAt(0))->GetName(),
              u"Idle check");

    // Without a language file for the locale the model keeps its texts.
    SetUserLangID(0x40C);
    ASSERT_EQ(Read(kGeneral), 1);
    EXPECT_EQ(m_pModel->GetParamList()->FindItem(u"RPM")->m_strName, u"Engine speed");
    // Called directly, TranslateText returns 0 when the locale's language file is absent.
    EXPECT_EQ(m_pModel->TranslateText(WriteModel(kGeneral)), 0);
}

// The sample installation's models load with their US English texts.
TEST_F(ModelLoading, SampleModelsLoad) {
    struct Case {
        const char* product;
        int protocol;
        int dtcLists;
        int dtcItems;
        int parameters;
        const char16_t* rpmKey;
    };
    // These are counts of DTC lists, DTC items and parameters in each sample file, plus its RPM
    // key. The protocol chosen per product also decides whether the drive recorder page appears.
    const Case cases[] = {
        {"SL200", 1, 1, 5, 8, u"SL_RPM"},
        {"LF400", 2, 2, 5, 10, u"LF_RPM"},
        {"CN600", 3, 1, 4, 6, u"CN_RPM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        m_pModel->SetTargetProtocol(c.protocol);
        m_pModel->SetReadType(M::READ_ALL_SECTIONS);
        // Each sample lives at CONF/<product>/Operation/<product>.xml under the directory given by
        // KVTLL_SAMPLE_DIR.
        const std::string file = std::string(KVTLL_SAMPLE_DIR) + "/CONF/" + c.product + "/Operation/" + c.product + ".xml";
        ASSERT_EQ(m_pModel->ReadParameter(CString(file)), 1);
        EXPECT_EQ(m_pModel->GetDTCList()->GetSize(), c.dtcLists);
        int items = 0;
        for (int i = 0; i < m_pModel->GetDTCList()->GetSize(); ++i) items += DTCListAt(m_pModel, i)->GetItemCount();
        // Items of level 2 are hidden in the standard mode only in data tables, not DTC lists.
        EXPECT_EQ(items, c.dtcItems);
        EXPECT_EQ(m_pModel->GetParamList()->GetItemCount(), c.parameters);
        // The capitalised "Engine Speed" comes from the samples' language files, as this fixture's
        // locale selects USE.
        EXPECT_EQ(m_pModel->GetParamList()->FindItem(c.rpmKey)->m_strName, u"Engine Speed");
        EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_DATA_LIST), 1);
        EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_FUNCTION_TEST), 1);
        // The drive recorder page appears only for the protocol 2 sample.
        EXPECT_EQ(m_pModel->GetPageActive(M::PARAM_DRIVE_RECORDER), c.protocol == 2 ? 1 : 0);
    }
}

TEST_F(ModelLoading, ManagerShortcutsReachTheModel) {
    ASSERT_EQ(Read(kAllSections), 1);
    CLogicalManager& manager = *CLogicalManager::GetInstance();
    // Each manager getter returns the very object held by the model, compared by pointer.
    EXPECT_EQ(manager.GetDTCList(), m_pModel->GetDTCList());
    EXPECT_EQ(manager.GetParamList(), m_pModel->GetParamList());
    EXPECT_EQ(manager.GetDataList(), m_pModel->GetDataList());
    EXPECT_EQ(manager.GetHistoryList(), m_pModel->GetHistoryList());
    EXPECT_EQ(manager.GetDriveRecorderList(), m_pModel->GetDriveRecorderList());
    EXPECT_EQ(manager.GetRewriteModeList(), m_pModel->GetRewriteModeList());
    EXPECT_EQ(manager.GetFunctionalTestDataTestList(), m_pModel->GetFunctionalTestDataTestList());
    EXPECT_EQ(manager.GetPageActive(M::PARAM_REWRITE_MODE), 1);
    // An index beyond the pages gives 0 instead of failing.
    EXPECT_EQ(manager.GetPageActive(99), 0);
    manager.SetReadType(M::READ_DTC);
    // The read type set on the manager is written through to its model.
    EXPECT_EQ(m_pModel->GetReadType(), M::READ_DTC);

    // A replacement model is held with a reference; the old one goes.
    auto* pOther = new CModelParameter;
    manager.SetModelParameter(pOther);
    EXPECT_EQ(manager.GetModelParameter(), pOther);
    // The manager takes one reference to the new model.
    EXPECT_EQ(pOther->GetRefCount(), 1);
    manager.SetModelParameter(nullptr);
    // Passing nullptr is ignored, and the manager keeps pOther, which later tests then read into.
    EXPECT_EQ(manager.GetModelParameter(), pOther);
}

}  // namespace
