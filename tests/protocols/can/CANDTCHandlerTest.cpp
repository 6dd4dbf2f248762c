// The CAN identification reader and DTC handler end to end: current DTCs from broadcast
// status frames, their disappearance when the broadcasts stop, the error-number list,
// history records and freeze data through request batches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "protocols/can/CANDTCDataHandler.h"
#include "protocols/can/CANDTCList.h"
#include "support/CANHandlerSupport.h"
#include "support/SimFaults.h"

namespace {

using cantest::Bytes;
using cantest::CANHandlerTest;

// The error-code strings of the DTC items, in array order.
std::vector<CString> Codes(const CPtrArray& items) {
    std::vector<CString> codes;
    for (int i = 0; i < items.GetSize(); ++i) codes.push_back(static_cast<CCANDTCItem*>(items[i])->m_strErrorCode);
    return codes;
}

// Records from ReadHistory are heap objects that the test deletes here.
void DeleteRecords(CPtrArray& records) {
    for (int i = 0; i < records.GetSize(); ++i) delete static_cast<CDTCDataHandler::SHistoryRecord*>(records[i]);
    records.RemoveAll();
}

// The frame is the identification request the simulator must have seen; the getters then hold the
// codes from the simulated ECU's answer.
TEST_F(CANHandlerTest, IdentificationReadsTheModelCodeAnswer) {
    EXPECT_TRUE(SimulatorGot({0x01, 0x07, 0xC0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6, 0x04}));
    EXPECT_EQ(m_identified.GetCategoryCode(), 0x03u);
    EXPECT_EQ(m_identified.GetModelCodeUpper(), 0x60u);
    EXPECT_EQ(m_identified.GetModelCodeLower(), 0x05u);
    EXPECT_EQ(m_identified.GetTypeCodeUpper(), 0x01u);
    EXPECT_EQ(m_identified.GetTypeCodeLower(), 0x07u);
}

TEST_F(CANHandlerTest, StatusByte0x81ReportsBit0ThenBit7) {
    CByteArray frame;
    // Waits until a status frame of identifier 0x1A3 with first byte 0x01 has been kept. Its
    // status byte 0x81 sets bits 0 and 7, giving codes 1A300 and 1A307: the identifier followed by
    // the bit number as two digits.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_handler->GetDTCFrame(0x1A3, frame) && frame[0] == 0x01; }));
    EXPECT_EQ(Bytes(frame.begin(), frame.end()),
              (Bytes{0x01, 0x01, 0xA3, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x04}));

    // Records each callback's code together with the integer carried in its data pointer.
    std::vector<std::pair<int, intptr_t>> progress;
    CCANDTCDataHandler dtc;
    dtc.SetProgressCallback(
        [](int code, void* data, void* context) {
            static_cast<std::vector<std::pair<int, intptr_t>>*>(context)->push_back({code, reinterpret_cast<intptr_t>(data)});
        },
        &progress);
    CPtrArray items;
    ASSERT_EQ(dtc.ReadDTC(items), 2);
    EXPECT_EQ(Codes(items), (std::vector<CString>{u"1A300", u"1A307"}));
    ASSERT_EQ(dtc.GetCurrentDTCs().size(), 2u);
    // One report per DTC group with the count so far: 0x1A3 then 0x1A4.
    EXPECT_EQ(progress, (std::vector<std::pair<int, intptr_t>>{{4, 2}, {4, 2}}));
}

// Status frames kept from before the read do not count: an ECU that stopped broadcasting
// a moment ago (unplugged, the link not yet reported lost) fails the read instead of
// reading as one without DTCs; when its broadcasts come back, so do its DTCs.
TEST_F(CANHandlerTest, AReadWithoutAStatusFrameOfItsOwnFails) {
    CCANDTCDataHandler dtc;
    CPtrArray items;
    ASSERT_EQ(dtc.ReadDTC(items), 2);
    Ecu().Pause();
    // The answers of a batch come after any broadcast already on its way.
    CMapWordToPtr entries;
    ASSERT_EQ(dtc.ReadErrorNumber(entries), 4);

    CLogicalManager* manager = CLogicalManager::GetInstance();
    // Clearing the error code first shows that the -1 comes from this read.
    manager->SetErrorCode(0);
    items.RemoveAll();
    EXPECT_EQ(dtc.ReadDTC(items), -1);
    EXPECT_EQ(manager->GetErrorCode(), -1);
    EXPECT_EQ(items.GetSize(), 0);

    Ecu().Resume();
    items.RemoveAll();
    EXPECT_EQ(dtc.ReadDTC(items), 2);
}

TEST_F(CANHandlerTest, ErrorNumberPagesNameTheDTCsOfTheHistory) {
    CCANDTCDataHandler dtc;
    CMapWordToPtr entries;
    ASSERT_EQ(dtc.ReadErrorNumber(entries), 4);
    // The two requests differ only in the page index, 0x00 and 0x01.
    EXPECT_TRUE(SimulatorGot({0x01, 0x07, 0xC0, 0x02, 0x00, 0x00, 0x00, 0xB0, 0x11, 0x00, 0x00, 0x64, 0x04}));
    EXPECT_TRUE(SimulatorGot({0x01, 0x07, 0xC0, 0x02, 0x00, 0x01, 0x00, 0xB0, 0x11, 0x00, 0x00, 0x65, 0x04}));
    const struct {
        WORD entry;
        const char16_t* code;   // null: no DTC item
    } cases[] = {{1, u"1A307"}, {2, nullptr}, {3, u"1A300"}, {4, nullptr}};
    for (const auto& c : cases) {
        // Starting from a non-null value shows that Lookup wrote the null for entries 2 and 4.
        void* pItem = reinterpret_cast<void*>(1);
        ASSERT_TRUE(entries.Lookup(c.entry, pItem)) << c.entry;
        if (!c.code) {
            EXPECT_EQ(pItem, nullptr) << "entry " << c.entry << " points at an identifier without a group";
        } else {
            ASSERT_NE(pItem, nullptr) << c.entry;
            EXPECT_EQ(static_cast<CCANDTCItem*>(pItem)->m_strErrorCode, CString(c.code));
        }
    }
}

TEST_F(CANHandlerTest, HistoryRecordsEndToEnd) {
    CCANDTCDataHandler dtc;
    int steps = 0;
    // Counts callbacks with code 6; entries without a DTC count too, so four entries give four
    // steps but only two records.
    dtc.SetProgressCallback(
        [](int code, void*, void* context) {
            if (code == 6) ++*static_cast<int*>(context);
        },
        &steps);
    CPtrArray records;
    ASSERT_EQ(dtc.ReadHistory(records), 2);
    // Record 1, page 0 and page 1 of 0x1B1.
    EXPECT_TRUE(SimulatorGot({0x01, 0x07, 0xC0, 0x08, 0x01, 0x00, 0x00, 0xB1, 0x31, 0x00, 0x00, 0x4E, 0x04}));
    EXPECT_TRUE(SimulatorGot({0x01, 0x07, 0xC0, 0x08, 0x01, 0x01, 0x00, 0xB1, 0x31, 0x00, 0x00, 0x4F, 0x04}));
    // Records follow the error-number entries: entry 1 is 1A307 and entry 3 is 1A300.
    auto* first = static_cast<CDTCDataHandler::SHistoryRecord*>(records[0]);
    auto* second = static_cast<CDTCDataHandler::SHistoryRecord*>(records[1]);
    EXPECT_EQ(first->strCode, CString(u"1A307"));
    EXPECT_EQ(std::vector<UINT>(first->arrValues.begin(), first->arrValues.end()), (std::vector<UINT>{1850, 96, 24680}));
    EXPECT_EQ(second->strCode, CString(u"1A300"));
    EXPECT_EQ(std::vector<UINT>(second->arrValues.begin(), second->arrValues.end()), (std::vector<UINT>{900, 70, 100}));
    EXPECT_EQ(steps, 4) << "one step per error-number entry";
    EXPECT_EQ(dtc.GetHistoryCount(), 8);
    DeleteRecords(records);
}

TEST_F(CANHandlerTest, FreezeDataOfTheCurrentDTCs) {
    CCANDTCDataHandler dtc;
    CPtrArray items;
    // ReadDTC is retried until both DTCs are read, since it fails without a status frame of its
    // own.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        items.RemoveAll();
        return dtc.ReadDTC(items) == 2;
    }));
    CMapStringToPtr freeze;
    ASSERT_EQ(dtc.ReadFreezeData(freeze), 2);
    for (const auto& [code, values] : {std::pair<const char16_t*, std::vector<UINT>>{u"1A307", {1850, 96, 24680}},
                                       {u"1A300", {900, 70, 100}}}) {
        void* p = nullptr;
        ASSERT_TRUE(freeze.Lookup(code, p));
        auto* arr = static_cast<CUIntArray*>(p);
        EXPECT_EQ(std::vector<UINT>(arr->begin(), arr->end()), values);
        // The map's arrays are heap objects that the test deletes after checking them.
        delete arr;
    }
}

TEST_F(CANHandlerTest, HistoryFailsWhenTheErrorNumberPagesStayUnanswered) {
    // The error-number page requests get no answer, and ShortResponseTimeout lets the read fail
    // soon with -1.
    m_sim->AddFault(testsupport::SilentOn(ecusim::BytePattern("01 07 C0 02")));
    ShortResponseTimeout();
    CCANDTCDataHandler dtc;
    CPtrArray records;
    EXPECT_EQ(dtc.ReadHistory(records), -1);
    EXPECT_EQ(CLogicalManager::GetInstance()->GetErrorCode(), -1);
    EXPECT_EQ(records.GetSize(), 0);
}

// A history request the ECU refuses or leaves unanswered fails the history and the freeze
// data read with the error code of the cause; no record is handed over, with values or
// without.
struct HistoryFault {
    const char* name;
    ecusim::Fault fault;
    int errorCode;
};

// Lets gtest print a failing case by its name.
void PrintTo(const HistoryFault& c, std::ostream* out) { *out << c.name; }

class CANHistoryFaultTest : public CANHandlerTest, public ::testing::WithParamInterface<HistoryFault> {};

TEST_P(CANHistoryFaultTest, FailsTheReadWithTheCause) {
    CCANDTCDataHandler dtc;
    CPtrArray items;
    ASSERT_EQ(dtc.ReadDTC(items), 2);
    m_sim->AddFault(GetParam().fault);
    ShortResponseTimeout();
    CLogicalManager* manager = CLogicalManager::GetInstance();

    manager->SetErrorCode(0);
    CPtrArray records;
    EXPECT_EQ(dtc.ReadHistory(records), -1);
    EXPECT_EQ(manager->GetErrorCode(), GetParam().errorCode);
    EXPECT_EQ(records.GetSize(), 0);
    DeleteRecords(records);

    manager->SetErrorCode(0);
    CMapStringToPtr freeze;
    EXPECT_EQ(dtc.ReadFreezeData(freeze), -1);
    EXPECT_EQ(manager->GetErrorCode(), GetParam().errorCode);
    EXPECT_EQ(freeze.GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CANHistoryFaultTest,
    ::testing::Values(HistoryFault{"RefusedErrorNumberPage", testsupport::RefuseOn(ecusim::BytePattern("01 07 C0 02")), 7},
                      HistoryFault{"RefusedRecord", testsupport::RefuseOn(ecusim::BytePattern("01 07 C0 08")), 7},
                      HistoryFault{"RefusedSecondPageOfARecord",
                                   testsupport::RefuseOn(ecusim::BytePattern("01 07 C0 08 ?? 01")), 7},
                      HistoryFault{"UnansweredRecord", testsupport::SilentOn(ecusim::BytePattern("01 07 C0 08")), -1}),
    [](const ::testing::TestParamInfo<HistoryFault>& test) { return std::string(test.param.name); });

// A model whose error-number list has no pages, or pages without fields, has an empty
// history: nothing is asked and nothing has failed.
class CANEmptyHistoryTest : public CANHandlerTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The empty SetUp leaves the connecting to the test, which needs an edited model.
    void SetUp() override {}
};

TEST_P(CANEmptyHistoryTest, YieldsNoRecordsWithoutAsking) {
    std::ifstream sample(cantest::kSampleCANModel);
    std::string text((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    // The sample model's page and item counts, replaced by the parameter; the ASSERT fails at once
    // if the sample no longer contains this text.
    const std::string counts = R"(PageCount="2" ItemCount="A")";
    const size_t at = text.find(counts);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, counts.size(), GetParam());
    // The process id keeps runs in parallel from sharing the file, which is removed right after
    // Connect, so the rest of the test relies on what Connect loaded.
    const auto path = std::filesystem::temp_directory_path() / ("kvtll_emptyhistory_" + std::to_string(::getpid()) + ".xml");
    std::ofstream(path) << text;
    Connect(cantest::SampleScenario(), path.string());
    std::filesystem::remove(path);

    CCANDTCDataHandler dtc;
    CMapWordToPtr entries;
    EXPECT_EQ(dtc.ReadErrorNumber(entries), 0);
    CPtrArray records;
    EXPECT_EQ(dtc.ReadHistory(records), 0);
    EXPECT_EQ(CLogicalManager::GetInstance()->GetErrorCode(), 0);
    // No request may have 0x07 0xC0 0x02 as bytes 1 to 3, the form of the error-number page
    // request seen above.
    for (const auto& request : m_sim->Requests())
        EXPECT_FALSE(request.size() > 3 && request[1] == 0x07 && request[2] == 0xC0 && request[3] == 0x02)
            << "an error-number page was asked for";
}

INSTANTIATE_TEST_SUITE_P(Counts, CANEmptyHistoryTest,
                         ::testing::Values(R"(PageCount="0" ItemCount="A")", R"(PageCount="2" ItemCount="0")"));

TEST_F(CANHandlerTest, NameMapOfTheFirstDTCList) {
    CCANDTCDataHandler dtc;
    CMapStringToString names;
    // The map holds four names, and 1A327 is among them with a non-empty one.
    EXPECT_EQ(dtc.FillDTCNameMap(names), 4);
    const CString* pName = names.Find(u"1A327");
    ASSERT_NE(pName, nullptr);
    EXPECT_FALSE(pName->IsEmpty());
}

}  // namespace
