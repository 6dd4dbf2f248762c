// The DTC page end to end on the request-driven protocols: the sample SL200 (serial line)
// and LF400 (length-framed) behind the simulator's interface on a pseudo-terminal, started
// up as the host does. Each case names the requests the page's reading must put on the
// wire, as laid out for its protocol.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pages/DTCPageSupport.h"
#include "support/SimFaults.h"

namespace dtcpagetest {
namespace {

using ecusim::Bytes;

struct ProtocolCase {
    const char* name;
    const char* product;
    const char* scenario;   // in the sample's sim folder
    int groups;             // DTC groups of the model
    int history;            // history records the handler names
    std::vector<CString> dtcs;
    std::vector<std::vector<std::string>> texts;   // per DTC, its freeze values' texts
    std::vector<Bytes> requests;                   // among what the ECU received
    const char* dtcRequest;                        // pattern of the current-DTC request
};

void PrintTo(const ProtocolCase& c, std::ostream* out) { *out << c.name; }

const ProtocolCase kCases[] = {
    // Group 30's DTC byte 05 (bits 1 and 3), group 31's 01; history records 01 and 03
    // (1860 rpm, 96 °C, 800.0 h and 850 rpm, 60 °C, 805.0 h).
    {"SerialLine",
     "SL200",
     "sl200.scenario",
     2,
     4,
     {u"01", u"03", u"04"},
     {{"1860", "96", "800.0"}, {"850", "60", "805.0"}, {}},
     {SerialFrame("BD000006"), SerialFrame("CD300004"), SerialFrame("BH01000B"), SerialFrame("CH50000E")},
     "01 42 44"},
    // Two DTC pages (99-9 is no DTC of the model); history records of 12-3 (1850 rpm,
    // 96 °C) and 15-1 (900 rpm, 70 °C).
    {"LengthFramed",
     "LF400",
     "lf400.scenario",
     2,
     2,
     {u"12-3", u"41-0", u"15-1"},
     {{"1850", "96"}, {}, {"900", "70"}},
     {{0x70, 0x05, 0x13, 0x01, 0x77}, {0x70, 0x05, 0x13, 0x02, 0x76}, {0x70, 0x05, 0x15, 0x01, 0x75},
      {0x70, 0x05, 0x15, 0x11, 0x65}},
     "70 05 13"},
};

class DTCPageProtocolsTest : public DTCPageTest, public ::testing::WithParamInterface<ProtocolCase> {
protected:
    ecusim::Scenario SampleScenario() const {
        return ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + GetParam().scenario);
    }
};

TEST_P(DTCPageProtocolsTest, ReportsTheDTCsWithFreezeValuesAndReadsTheLogBack) {
    const ProtocolCase& c = GetParam();
    InstallSample(c.product);
    PlugIn(SampleScenario());
    CDTCPageLogic* page = StartUp();

    Reports online;
    page->ReadDTCItems(&Reports::Callback, &online);

    EXPECT_EQ(online.PageCodes(), (std::vector<std::pair<int, int>>{{3, c.groups}, {6, c.history}, {2, 0}}));
    ASSERT_EQ(online.DTCCodes(), c.dtcs);
    for (size_t i = 0; i < c.dtcs.size(); ++i) EXPECT_EQ(Texts(*online.records[i]), c.texts[i]) << i;
    for (const Bytes& request : c.requests) EXPECT_GE(CountRequests(request), 1u) << ecusim::ToHex(request);
    EXPECT_EQ(Manager()->GetErrorCode(), 0);
    EXPECT_EQ(Manager()->GetDTCCount(), static_cast<int>(c.dtcs.size()));

    Reports offline;
    page->ReadDTCLogItems(&Reports::Callback, &offline, page->GetLastLogFile());
    EXPECT_EQ(offline.PageCodes(), (std::vector<std::pair<int, int>>{{2, 0}}));
    ASSERT_EQ(offline.DTCCodes(), c.dtcs);
    for (size_t i = 0; i < c.dtcs.size(); ++i) EXPECT_EQ(Texts(*offline.records[i]), c.texts[i]) << i;
}

// An ECU that leaves the DTC request unanswered: a failure, not an ECU without DTCs.
TEST_P(DTCPageProtocolsTest, SilentECUFailsTheRead) {
    const ProtocolCase& c = GetParam();
    InstallSample(c.product);
    ecusim::Scenario scenario = SampleScenario();
    scenario.faults.push_back(testsupport::SilentOn(ecusim::BytePattern(c.dtcRequest)));
    PlugIn(scenario);
    CDTCPageLogic* page = StartUp();
    KeepLibraryWindows();   // the unanswered exchanges wait them out

    Reports reports;
    page->ReadDTCItems(&Reports::Callback, &reports);

    EXPECT_TRUE(reports.records.empty());
    EXPECT_EQ(Manager()->GetErrorCode(), -1);
    EXPECT_EQ(Manager()->GetDTCCount(), -1);
    EXPECT_EQ(Manager()->GetCommunicationBusy(), 0);
    EXPECT_EQ(reports.codes.back(), (std::pair<int, int>{2, 0}));
    EXPECT_TRUE(page->GetLastLogFile().IsEmpty());
    EXPECT_EQ(page->GetCurrentDTCCount(), -1);
}

INSTANTIATE_TEST_SUITE_P(Protocols, DTCPageProtocolsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProtocolCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace dtcpagetest
