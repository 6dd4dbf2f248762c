// The rewrite-mode and maintenance-schedule pages end to end: the sample LF400 behind the
// simulator's interface on a pseudo-terminal, started up as the host does. Each write names
// the requests it must put on the wire (70 06 SFT address byte checksum) and what the ECU
// stored; nothing counts as confirmed that was not read back.
#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "env/PathInfo.h"
#include "env/Utility.h"
#include "pages/DTCPageSupport.h"
#include "pages/RewriteModePageLogic.h"
#include "pages/UpdateCB.h"
#include "protocols/RewriteModeDataHandler.h"
#include "sim/LengthFramedEcu.h"
#include "support/FramedModel.h"
#include "support/SimFaults.h"
#include "support/TempInstallation.h"
#include "support/WaitUntil.h"

namespace {

using ecusim::Bytes;
using Codes = std::vector<std::pair<int, int>>;
using H = CRewriteModeDataHandler;
using WriteFault = ecusim::LengthFramedEcu::WriteFault;

// LF400: live data of the idle setting (PPID 43), the memory-busy flag (41) and the two
// maintenance settings (42); writes of the idle setting (3B) and the maintenance schedule (3C).
const Bytes kReadIdle{0x70, 0x05, 0x21, 0x43, 0x27};
const Bytes kReadBusy{0x70, 0x05, 0x21, 0x41, 0x29};
const Bytes kReadSchedule{0x70, 0x05, 0x21, 0x42, 0x28};
const Bytes kWriteIdle1300{0x70, 0x06, 0x3B, 0x43, 0x82, 0x8A};
// 300 h = 0x012C, low byte first; 2026.03.15 = day 46096 = 0xB410.
const Bytes kWriteInterval300Low{0x70, 0x06, 0x3C, 0x10, 0x2C, 0x12};
const Bytes kWriteInterval300High{0x70, 0x06, 0x3C, 0x11, 0x01, 0x3C};
const Bytes kWriteDateLow{0x70, 0x06, 0x3C, 0x12, 0x10, 0x2C};
const Bytes kWriteDateHigh{0x70, 0x06, 0x3C, 0x13, 0xB4, 0x87};

// The host's callback: every code with its data word; optionally it sets the page's cancel
// flag when an entry's write begins (a technician pressing cancel during the first entry).
struct Reports {
    Codes codes;
    CRewritePageBase* pCancelOn = nullptr;

    static void Callback(int nCode, void* pData, void* pContext) {
        auto* self = static_cast<Reports*>(pContext);
        self->codes.push_back({nCode, CPageProgress::CountOf(pData)});
        if (nCode == H::PROGRESS_WRITE_ITEM && self->pCancelOn) self->pCancelOn->SetCancelWriteOperationFlag(1);
    }
    SUpdateCB Update() { return SUpdateCB{&Callback, this}; }
    // The result each entry's write reported (code 4), in order.
    std::vector<int> ItemResults() const {
        std::vector<int> results;
        for (const auto& code : codes)
            if (code.first == H::PROGRESS_ITEM_RESULT) results.push_back(code.second);
        return results;
    }
};

std::string Shown(CRewriteTable& table, int nIndex) {
    CString text;
    table.GetAt(nIndex)->GetDisplayValue(text);
    return text.ToUtf8();
}

class RewritePageTest : public dtcpagetest::DTCPageTest {
protected:
    void SetUp() override {
        DTCPageTest::SetUp();
        InstallSample("LF400");
        m_scenario = ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/lf400.scenario");
        TempInstallation::SetRegText(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, u"Dealer Name", u"Garage Nord");
        TempInstallation::SetRegText(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, u"Dealer No", u"4711");
    }
    void StartUpWith(const ecusim::Scenario& scenario) {
        PlugIn(scenario);
        StartUp();
    }
    CRewriteModePageLogic* RewritePage() { return Manager()->GetRewriteModePageLogic(); }
    CMaintenanceScheduleModePageLogic* SchedulePage() { return Manager()->GetMaintenanceScheduleModePageLogic(); }
    ecusim::LengthFramedEcu& Ecu() { return dynamic_cast<ecusim::LengthFramedEcu&>(m_sim->GetEcu()); }

    // The maintenance table read from the ECU.
    std::unique_ptr<CMaintenanceScheduleTable> ReadSchedule() {
        CMaintenanceScheduleTable* pTable = nullptr;
        SchedulePage()->GetMaintenanceScheduleTable(&pTable);
        std::unique_ptr<CMaintenanceScheduleTable> table(pTable);
        EXPECT_EQ(SchedulePage()->ReadTable(table.get(), nullptr), 1);
        return table;
    }
    size_t FirstRequest(const Bytes& bytes) const {
        const std::vector<Bytes> all = m_sim->Requests();
        return static_cast<size_t>(std::find(all.begin(), all.end(), bytes) - all.begin());
    }
    // Requests of the 6-byte write form.
    size_t Writes() const {
        const std::vector<Bytes> all = m_sim->Requests();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const Bytes& b) { return b.size() == 6; }));
    }

    ecusim::Scenario m_scenario;
};

// Reading shows the dealer entries first, then the model's entries with their texts.
TEST_F(RewritePageTest, ReadShowsTheCurrentValues) {
    StartUpWith(m_scenario);
    CRewriteTable* pTable = nullptr;
    RewritePage()->GetRewriteTable(&pTable);
    std::unique_ptr<CRewriteTable> table(pTable);
    ASSERT_EQ(table->GetSize(), 3);
    Reports reports;
    SUpdateCB update = reports.Update();
    EXPECT_EQ(RewritePage()->ReadTable(table.get(), &update), 1);
    EXPECT_EQ(reports.codes, (Codes{{1, 1}, {1, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(Shown(*table, 0), "Garage Nord");
    EXPECT_EQ(Shown(*table, 1), "4711");
    EXPECT_EQ(Shown(*table, 2), "1200 rpm");
    EXPECT_EQ(table->GetAt(2)->GetDeviceValue(), 0x78);
    EXPECT_EQ(CountRequests(kReadIdle), 1u);

    const auto schedule = ReadSchedule();
    ASSERT_EQ(schedule->GetSize(), 2);
    EXPECT_EQ(Shown(*schedule, 0), "250");
    EXPECT_EQ(Shown(*schedule, 1), "2026.03.14");
    EXPECT_EQ(CountRequests(kReadSchedule), 1u) << "two entries, one request";
    CString log;
    SchedulePage()->GetLogFileName(log);
    EXPECT_EQ(std::filesystem::path(log.ToUtf8()).parent_path(),
              std::filesystem::path(CPathInfo::GetInstance()->GetDeviceConfigurationLogFolder().ToUtf8()));
    EXPECT_NE(log.ToUtf8().find("_LOG_REWRITE_MODE_"), std::string::npos) << log.ToUtf8();
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
}

// A write the ECU confirms: each byte is sent once, the ECU stays busy while it stores it,
// and the value read back is the one written.
TEST_F(RewritePageTest, ConfirmedWritesAreReadBack) {
    StartUpWith(m_scenario);
    auto schedule = ReadSchedule();
    ASSERT_EQ(schedule->GetAt(0)->SetDisplayValue(CString(u"300")), 1);
    ASSERT_EQ(schedule->GetAt(1)->SetDisplayValue(CString(u"2026.03.15")), 1);
    Reports reports;
    SUpdateCB update = reports.Update();
    EXPECT_EQ(SchedulePage()->WriteTable(schedule.get(), &update), H::RESULT_CONFIRMED);
    EXPECT_EQ(reports.codes, (Codes{{3, 0}, {4, 1}, {1, 1}, {3, 1}, {4, 1}, {1, 1}, {6, 1}}));
    for (const Bytes& write : {kWriteInterval300Low, kWriteInterval300High, kWriteDateLow, kWriteDateHigh})
        EXPECT_EQ(CountRequests(write), 1u) << ecusim::ToHex(write);
    EXPECT_LT(FirstRequest(kWriteInterval300Low), FirstRequest(kWriteInterval300High));
    EXPECT_LT(FirstRequest(kWriteDateLow), FirstRequest(kWriteDateHigh));
    // Each byte waits out two busy readings before it counts.
    EXPECT_GE(CountRequests(kReadBusy), 4u * 3u);
    EXPECT_EQ(Ecu().GetBlock(0x21, 0x42), (Bytes{0x01, 0x2C, 0xB4, 0x10}));
    EXPECT_EQ(Manager()->GetErrorCode(), 0);

    const auto again = ReadSchedule();
    EXPECT_EQ(Shown(*again, 0), "300");
    EXPECT_EQ(Shown(*again, 1), "2026.03.15");
}

// The ECU refuses the byte, or stores another one: the entry is not confirmed, and the
// combined result never says "written and confirmed".
TEST_F(RewritePageTest, RefusedOrDifferentWritesAreNotConfirmed) {
    struct Case {
        const char* name;
        WriteFault fault;
        Bytes stored;
    };
    const Case cases[] = {{"refused", WriteFault::Refuse, {0x78}}, {"corrupted", WriteFault::Corrupt, {0x83}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartUpWith(m_scenario);
        Ecu().SetWriteFault(0x3B, 0x43, c.fault);
        CRewriteTable* pTable = nullptr;
        RewritePage()->GetRewriteTable(&pTable);
        std::unique_ptr<CRewriteTable> table(pTable);
        ASSERT_EQ(RewritePage()->ReadTable(table.get(), nullptr), 1);
        ASSERT_EQ(table->GetAt(2)->SetDisplayValue(CString(u"1300 rpm")), 1);
        Reports reports;
        SUpdateCB update = reports.Update();
        const int result = RewritePage()->WriteTable(table.get(), &update);
        EXPECT_EQ(result, H::RESULT_CONFIRMED | H::RESULT_NOT_CONFIRMED);
        EXPECT_EQ(reports.ItemResults(), (std::vector<int>{1, 1, 2}));   // the dealer entries are confirmed
        EXPECT_EQ(reports.codes.back(), (std::pair<int, int>{6, 3}));
        EXPECT_EQ(CountRequests(kWriteIdle1300), 1u);
        EXPECT_EQ(Ecu().GetBlock(0x21, 0x43), c.stored);
    }
}

// Cancel pressed while the first entry is written: that entry finishes, the second is
// never sent, and the end code carries 8.
TEST_F(RewritePageTest, CancelStopsAfterTheEntryUnderWay) {
    StartUpWith(m_scenario);
    auto schedule = ReadSchedule();
    ASSERT_EQ(schedule->GetAt(0)->SetDisplayValue(CString(u"300")), 1);
    ASSERT_EQ(schedule->GetAt(1)->SetDisplayValue(CString(u"2026.03.15")), 1);
    Reports reports;
    reports.pCancelOn = SchedulePage();
    SUpdateCB update = reports.Update();
    EXPECT_EQ(SchedulePage()->WriteTable(schedule.get(), &update), H::RESULT_CONFIRMED | H::RESULT_CANCELLED);
    EXPECT_EQ(reports.codes, (Codes{{3, 0}, {4, 1}, {1, 1}, {5, 0}, {6, 9}}));
    EXPECT_EQ(CountRequests(kWriteInterval300High), 1u);
    EXPECT_EQ(CountRequests(kWriteDateLow), 0u);
    EXPECT_EQ(Ecu().GetBlock(0x21, 0x42), (Bytes{0x01, 0x2C, 0xB4, 0x0F}));
    SchedulePage()->SetCancelWriteOperationFlag(0);
    EXPECT_EQ(SchedulePage()->GetCancelWriteOperationFlag(), 0);
}

// The host sets the cancel flag from its own thread while the first entry is being stored:
// the write ends after that entry.
TEST_F(RewritePageTest, CancelFromAnotherThread) {
    m_scenario.lengthFramed["e2pBusy"] = "20";
    StartUpWith(m_scenario);
    auto schedule = ReadSchedule();
    ASSERT_EQ(schedule->GetAt(0)->SetDisplayValue(CString(u"300")), 1);
    ASSERT_EQ(schedule->GetAt(1)->SetDisplayValue(CString(u"2026.03.15")), 1);
    std::thread canceller([&] {
        if (testsupport::WaitUntil([&] { return Ecu().WritesAccepted() >= 1; }))
            SchedulePage()->SetCancelWriteOperationFlag(1);
    });
    const int result = SchedulePage()->WriteTable(schedule.get(), nullptr);
    canceller.join();
    EXPECT_EQ(result, H::RESULT_CONFIRMED | H::RESULT_CANCELLED);
    EXPECT_EQ(CountRequests(kWriteDateLow), 0u);
    EXPECT_EQ(Ecu().GetBlock(0x21, 0x42), (Bytes{0x01, 0x2C, 0xB4, 0x0F}));
}

// Nothing is sent when any value of the table could not be written whole: a value wider
// than its write addresses, or a section whose memory-busy parameter the model lacks.
TEST_F(RewritePageTest, UnwritableTablesSendNothing) {
    struct Case {
        const char* from;
        const char* to;
        const char* reason;
    };
    const Case cases[] = {
        {R"(<Command DID="12,13"/>)", R"(<Command DID="12"/>)", "Last service date"},
        {R"(E2PActiveParamKey="LF_E2P" SFT="3C")", R"(E2PActiveParamKey="LF_NONE" SFT="3C")", "busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        InstallSample("LF400");
        EditModel(c.from, c.to);
        StartUpWith(m_scenario);
        auto schedule = ReadSchedule();
        ASSERT_EQ(schedule->GetAt(0)->SetDisplayValue(CString(u"300")), 1);
        Reports reports;
        SUpdateCB update = reports.Update();
        EXPECT_EQ(SchedulePage()->WriteTable(schedule.get(), &update), H::RESULT_NOT_CONFIRMED);
        EXPECT_EQ(reports.codes, (Codes{{6, 2}}));
        EXPECT_EQ(Writes(), 0u);
        EXPECT_NE(SchedulePage()->GetWriteRejection().ToUtf8().find(c.reason), std::string::npos)
            << SchedulePage()->GetWriteRejection().ToUtf8();
        EXPECT_EQ(Manager()->GetErrorCode(), -1);
        // The log still says what was asked and why nothing was sent.
        const auto rows = dtcpagetest::LogRows(SchedulePage()->GetLastLogFile().ToUtf8());
        ASSERT_EQ(rows.size(), 3u);
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].back().rfind("not written: ", 0), 0u) << rows[i].back();
            EXPECT_NE(rows[i].back().find(c.reason), std::string::npos) << rows[i].back();
        }
    }
}

// An ECU that stays busy: no confirmation within 5 s.
TEST_F(RewritePageTest, AnECUThatStaysBusyGivesNoConfirmation) {
    m_scenario.lengthFramed["e2pBusy"] = "forever";
    StartUpWith(m_scenario);
    CRewriteTable* pTable = nullptr;
    RewritePage()->GetRewriteTable(&pTable);
    std::unique_ptr<CRewriteTable> table(pTable);
    ASSERT_EQ(RewritePage()->ReadTable(table.get(), nullptr), 1);
    ASSERT_EQ(table->GetAt(2)->SetDisplayValue(CString(u"1300 rpm")), 1);
    Reports reports;
    SUpdateCB update = reports.Update();
    EXPECT_EQ(RewritePage()->WriteTable(table.get(), &update), H::RESULT_CONFIRMED | H::RESULT_NO_CONFIRMATION);
    EXPECT_EQ(reports.ItemResults(), (std::vector<int>{1, 1, 4}));
}

// The link fails during a write with no callback set: the write stops at that entry. The
// ECU had stored the low byte it never confirmed, and gets the old one back.
TEST_F(RewritePageTest, ALinkFailureStopsTheWriteWithoutACallback) {
    m_scenario.faults.push_back(testsupport::SilentOn(ecusim::BytePattern("70 06 3C 10")));
    KeepLibraryWindows();
    StartUpWith(m_scenario);
    auto schedule = ReadSchedule();
    ASSERT_EQ(schedule->GetAt(0)->SetDisplayValue(CString(u"300")), 1);
    ASSERT_EQ(schedule->GetAt(1)->SetDisplayValue(CString(u"2026.03.15")), 1);
    EXPECT_EQ(SchedulePage()->WriteTable(schedule.get(), nullptr), H::RESULT_CONFIRMED | H::RESULT_NO_CONFIRMATION);
    EXPECT_EQ(Manager()->GetErrorCode(), -1);
    EXPECT_EQ(CountRequests(kWriteDateLow), 0u);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    const auto rows = dtcpagetest::LogRows(SchedulePage()->GetLastLogFile().ToUtf8());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].back(), "no confirmation in time; old value restored");
    EXPECT_EQ(rows[2].back(), "not written (no answer from the ECU)");
    EXPECT_EQ(Ecu().GetBlock(0x21, 0x42), (Bytes{0x00, 0xFA, 0xB4, 0x0F}));
}

// A protocol without a handler for the pages reads and writes nothing and ends with its
// end code; a null callback record is allowed.
TEST_F(RewritePageTest, AProtocolWithoutHandlerFailsCleanly) {
    StartUpWith(m_scenario);
    auto schedule = ReadSchedule();
    const size_t nRequests = m_sim->Requests().size();
    CSessionState::Get().SetTargetProtocol(KVT_PROTOCOL_NONE);
    Reports reports;
    SUpdateCB update = reports.Update();
    EXPECT_EQ(SchedulePage()->ReadTable(schedule.get(), &update), 0);
    EXPECT_EQ(Manager()->GetErrorCode(), CSessionState::ERROR_NO_PROTOCOL);
    EXPECT_EQ(SchedulePage()->WriteTable(schedule.get(), &update), H::RESULT_NOT_CONFIRMED);
    EXPECT_EQ(SchedulePage()->WriteTable(schedule.get(), nullptr), H::RESULT_NOT_CONFIRMED);
    EXPECT_EQ(reports.codes, (Codes{{2, 0}, {6, 2}}));
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    EXPECT_EQ(m_sim->Requests().size(), nRequests);
}

}  // namespace

namespace {

// The ECUs of the serial-line and CAN protocols offer no rewriting: the pages reach only
// the dealer entries of the settings store. No ECU is needed for that.
class SettingsStoreOnlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        TempInstallation::SetRegText(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, u"Dealer Name", u"Garage Nord");
        TempInstallation::SetRegText(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, u"Internal Mode", u"AAAAA");
        CLogicalManager::GetInstance()->SetModelParameter(m_model.get());
        CSessionState::Get().SetTargetProtocol(KVT_PROTOCOL_SERIAL);
    }
    void TearDown() override { delete CLogicalManager::GetExistingInstance(); }

    static CString Stored(const char16_t* pszValueName) {
        CString text;
        CUtility::ReadRegText(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, pszValueName, text);
        return text;
    }
    std::unique_ptr<CRewriteTable> ReadTable(Reports& reports) {
        CRewriteTable* pTable = nullptr;
        m_page.GetRewriteTable(&pTable);
        std::unique_ptr<CRewriteTable> table(pTable);
        SUpdateCB update = reports.Update();
        EXPECT_EQ(m_page.ReadTable(table.get(), &update), 1);
        return table;
    }

    TempInstallation m_install;
    framedtest::FramedModel m_model;
    CRewriteModePageLogic m_page;
};

// The handler of each protocol: the length-framed one writes ECU entries, the serial line and
// CAN reach only the settings store, and other protocols have none.
TEST_F(SettingsStoreOnlyTest, EachProtocolGetsItsHandler) {
    struct Case {
        int nProtocol;
        bool bHandler;
        bool bWritesECU;
    };
    const Case cases[] = {{KVT_PROTOCOL_SERIAL, true, false}, {KVT_PROTOCOL_FRAMED, true, true},
                          {KVT_PROTOCOL_CAN, true, false},    {KVT_PROTOCOL_NONE, false, false},
                          {4, false, false}};
    Reports reports;
    auto table = ReadTable(reports);
    table->GetAt(2)->SetDeviceValue(0x82);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nProtocol);
        CSessionState::Get().SetTargetProtocol(c.nProtocol);
        const std::unique_ptr<CRewriteModeDataHandler> handler(m_page.CreateDataHandler());
        ASSERT_EQ(handler != nullptr, c.bHandler);
        CString reason;
        if (handler) {
            EXPECT_EQ(handler->CheckItem(*table->GetAt(2), reason), c.bWritesECU) << reason.ToUtf8();
        }
    }
}

// Reading leaves the ECU entry as it was; a write holding an ECU entry writes nothing at
// all and never reports "written and confirmed".
TEST_F(SettingsStoreOnlyTest, ECUEntriesAreNeitherReadNorWritten) {
    Reports reports;
    auto table = ReadTable(reports);
    ASSERT_EQ(table->GetSize(), 3);
    EXPECT_EQ(reports.codes, (Codes{{1, 1}, {1, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(Shown(*table, 0), "Garage Nord");
    EXPECT_EQ(table->GetAt(2)->GetDeviceValue(), -1);
    EXPECT_EQ(CSessionState::Get().GetErrorCode(), 0);

    ASSERT_EQ(table->GetAt(0)->SetDisplayValue(CString(u"Garage Süd")), 1);
    table->GetAt(2)->SetDeviceValue(0x82);
    reports.codes.clear();
    SUpdateCB update = reports.Update();
    EXPECT_EQ(m_page.WriteTable(table.get(), &update), H::RESULT_NOT_CONFIRMED);
    EXPECT_EQ(reports.codes, (Codes{{6, 2}}));
    EXPECT_EQ(CSessionState::Get().GetErrorCode(), CSessionState::ERROR_NO_PROTOCOL);
    EXPECT_EQ(Stored(u"Dealer Name"), u"Garage Nord");
}

// The dealer entries alone are written and read back; whatever their text holds, the
// internal-mode code stays as it was, and an entry naming another value cannot write it.
TEST_F(SettingsStoreOnlyTest, DealerEntriesCannotSetTheInternalModeCode) {
    Reports reports;
    auto table = ReadTable(reports);
    delete table->GetAt(2);
    table->m_arrValues.RemoveAt(2);
    const CString tricky(u"X\n[SOFTWARE\\Varro\\Mk.T]\nInternal Mode=sz:AQ9X3");
    ASSERT_EQ(table->GetAt(0)->SetDisplayValue(tricky), 1);
    const CString longNumber(std::u16string(300, u'9'));   // longer than any fixed buffer
    ASSERT_EQ(table->GetAt(1)->SetDisplayValue(longNumber), 1);
    EXPECT_EQ(m_page.WriteTable(table.get(), nullptr), H::RESULT_CONFIRMED);
    EXPECT_EQ(Stored(u"Dealer Name"), tricky);
    EXPECT_EQ(Stored(u"Dealer No"), longNumber);
    EXPECT_EQ(Stored(u"Internal Mode"), u"AAAAA");

    CClassRef<CAppRewriteParameter> entry(
        new CAppRewriteParameter(u"n", u"d", HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, u"internal mode"));
    CRewriteParameterItemValue value(entry.Get());
    value.SetDisplayValue(CString(u"AQ9X3"));
    EXPECT_EQ(H::WriteRegistryEntry(value), H::RESULT_REGISTRY_FAILED);
    EXPECT_EQ(Stored(u"Internal Mode"), u"AAAAA");
}

}  // namespace
