// The start-up of a diagnosis end to end: the protocol inquiry on a pseudo-terminal
// against the simulated interface, the device and data handler of the protocol, the
// identification against the catalogue, the model's paths and definition.
#include "support/StartupTestSupport.h"
#include "support/SimFaults.h"
#include "support/WaitUntil.h"

#include <chrono>

#include "comm/CANCommDevice.h"
#include "comm/FramedCommDevice.h"
#include "comm/SerialCommDevice.h"
#include "core/ProtocolDetector.h"
#include "platform/Time.h"
#include "protocols/can/CANDataHandler.h"
#include "sim/CanEcu.h"

namespace startuptest {
namespace {

// ---- The protocol inquiry ----

struct InquiryCase {
    char code;
    int protocol;
};

class ProtocolInquiryTest : public StartupTest, public ::testing::WithParamInterface<InquiryCase> {};

TEST_P(ProtocolInquiryTest, InterfaceCodeNamesTheProtocol) {
    PlugIn(Scenario(kCX100, GetParam().code));
    CDeviceManager* devices = CDeviceManager::GetInstance();
    devices->InitialDevice();
    CCommunicationDevice* device = devices->GetCommunicationDevice();

    EXPECT_EQ(CProtocolDetector().DetectProtocol(), GetParam().protocol);
    EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>{kInquiry});
    EXPECT_EQ(device->GetWriteAttemptLimit(), 5);
}

INSTANTIATE_TEST_SUITE_P(Codes, ProtocolInquiryTest,
                         ::testing::Values(InquiryCase{'C', 3}, InquiryCase{'S', 1}, InquiryCase{'K', 2},
                                           InquiryCase{'E', CProtocolDetector::UNSERVED_ECU}),
                         [](const auto& test) { return std::string(1, test.param.code); });

// A reply that is not 01 'U' <code> 04 is no answer, whatever code it carries: the
// detector asks again and takes the proper answer that follows.
class MalformedReplyTest : public StartupTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MalformedReplyTest, CountsAsNoAnswer) {
    ecusim::Fault fault;
    fault.kind = ecusim::FaultKind::Garbage;
    fault.on = ecusim::FaultTrigger::Inquiry;
    fault.garbage = ecusim::ParseHex(GetParam());   // sent in front of the answer 01 55 43 04
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    scenario.faults.push_back(fault);
    PlugIn(scenario);
    CDeviceManager::GetInstance()->InitialDevice();

    EXPECT_EQ(CProtocolDetector().DetectProtocol(), 3);   // not the 'S' of the malformed reply
    // The second inquiry went out; the answer it read may be the one that followed the
    // malformed reply, so the interface may still be taking it in.
    EXPECT_TRUE(m_sim->WaitForRequests(2, testsupport::kEventBound.count()));
    EXPECT_EQ(m_sim->Requests(), (std::vector<Bytes>{kInquiry, kInquiry}));
}

INSTANTIATE_TEST_SUITE_P(Bytes, MalformedReplyTest,
                         ::testing::Values("02 55 53 04",    // first byte
                                           "01 58 53 04",    // second byte
                                           "01 55 53 05"));  // fourth byte

TEST_F(StartupTest, FiveUnansweredInquiriesGiveNoProtocol) {
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    scenario.faults.push_back(testsupport::SilentInquiry());
    PlugIn(scenario);
    KeepLibraryWindows();
    CDeviceManager::GetInstance()->InitialDevice();

    EXPECT_EQ(CProtocolDetector().DetectProtocol(), CProtocolDetector::NO_ANSWER);
    EXPECT_TRUE(m_sim->WaitForRequests(5, testsupport::kEventBound.count()));
    EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>(5, kInquiry));
}

// ---- UpdateTargetProtocol() ----

TEST_F(StartupTest, SilentInterfaceWithoutStoredProtocolFailsWithErrorOne) {
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    scenario.faults.push_back(testsupport::SilentInquiry());
    PlugIn(scenario);
    KeepLibraryWindows();
    CLogicalManager* manager = Manager();

    EXPECT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_FAILED);
    EXPECT_EQ(manager->GetErrorCode(), 1);
    EXPECT_EQ(manager->GetTargetProtocol(), 0);
    // The default device is still there, untouched: no protocol's device, no handler, no
    // identification request.
    CCommunicationDevice* device = CDeviceManager::GetInstance()->GetCommunicationDevice();
    ASSERT_NE(dynamic_cast<CSerialCommDevice*>(device), nullptr);
    EXPECT_EQ(device->GetPortBaudRate(), 38400u);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_EQ(manager->GetDataHandler(), nullptr);
    EXPECT_TRUE(m_sim->WaitForRequests(5, testsupport::kEventBound.count()));
    EXPECT_EQ(m_sim->Requests(), std::vector<Bytes>(5, kInquiry));
    EXPECT_EQ(manager->IsConnectedToDevice(), 0);
}

TEST_F(StartupTest, SilentInterfaceFallsBackToTheStoredProtocol) {
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    scenario.faults.push_back(testsupport::SilentInquiry());
    PlugIn(scenario);
    KeepLibraryWindows();
    StoreProtocol(3);
    CLogicalManager* manager = Manager();

    const int result = manager->UpdateTargetProtocol();

    EXPECT_EQ(manager->GetTargetProtocol(), 3);
    EXPECT_NE(dynamic_cast<CCANCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice()), nullptr);
    EXPECT_NE(dynamic_cast<CCANDataHandler*>(manager->GetDataHandler()), nullptr);
    EXPECT_EQ(CountRequests(kInquiry), 5u);
    EXPECT_EQ(result, CLogicalManager::STARTUP_OK);
    EXPECT_STREQ(Utf8(manager->GetDeviceName()).c_str(), "CX100");
}

// A stored protocol that no family serves: the start-up keeps the default device, has no
// reader to identify with, tries five times and reports error code 1.
TEST_F(StartupTest, StoredProtocolWithoutAReaderFailsAfterFiveAttemptsWithErrorOne) {
    ecusim::Fault silence;
    silence.on = ecusim::FaultTrigger::Inquiry;
    silence.count = 0;
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    scenario.faults.push_back(silence);
    PlugIn(scenario);
    KeepLibraryWindows();
    StoreProtocol(4);
    CLogicalManager* manager = Manager();

    EXPECT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_FAILED);
    EXPECT_EQ(manager->GetErrorCode(), 1);
    EXPECT_EQ(manager->GetTargetProtocol(), 4);
    EXPECT_EQ(manager->GetDataHandler(), nullptr);
    EXPECT_EQ(CountLogEntries("Device identification failed"), 5u);
    EXPECT_EQ(CountLogEntries("Device identification trying again"), 4u);
    EXPECT_EQ(CountLogEntries("Device identification success"), 0u);
    EXPECT_EQ(StoredProtocol(), 4);
}

// 'E': the interface cannot serve the ECU; no protocol's device, no handler.
TEST_F(StartupTest, UnservedEcuIsNotIdentified) {
    PlugIn(Scenario(kCX100, 'E'));
    CLogicalManager* manager = Manager();

    EXPECT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_FAILED);
    EXPECT_EQ(manager->GetTargetProtocol(), CProtocolDetector::UNSERVED_ECU);
    EXPECT_EQ(manager->GetErrorCode(), 1);
    EXPECT_EQ(manager->GetDataHandler(), nullptr);
    EXPECT_EQ(CountRequests(kDeviceCodeRequest), 0u);
}

// Identification on CAN: the catalogue's time-outs let a late answer end its batch
// before a pass repeats the request.
class CANStartupTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        UseCANTimeouts(kAnsweredCANTimeouts);
    }
};

TEST_F(CANStartupTest, IdentifiesLoadsAndConnects) {
    PlugIn(Scenario(kCX100, 'C'));
    CLogicalManager* manager = Manager();
    ConnectionEvents events;
    manager->SetConnectionEventCallBack(&ConnectionEvents::Callback, &events);

    ASSERT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_OK);

    EXPECT_EQ(manager->GetErrorCode(), 0);
    EXPECT_EQ(manager->GetTargetProtocol(), 3);
    EXPECT_STREQ(Utf8(manager->GetDeviceName()).c_str(), "CX100");
    const CDeviceInfo* info = manager->GetDeviceInfo();
    EXPECT_EQ(info->GetName(), u"CX100");
    EXPECT_EQ(info->GetModelFileName(), u"CX100.xml");
    EXPECT_EQ(info->GetCategoryCode(), 0x21u);
    EXPECT_EQ(info->GetModelCodeUpper(), 0x03u);
    EXPECT_EQ(info->GetModelCodeLower(), 0x4Au);
    EXPECT_EQ(info->GetTypeCodeUpper(), 0x00u);
    EXPECT_EQ(info->GetTypeCodeLower(), 0x07u);
    EXPECT_EQ(manager->GetCategoryCode(), 0x21u);
    EXPECT_EQ(manager->IsConnectedToDevice(), 1);

    const std::string modelFile = BaseText() + "/CONF/CX100/Operation/CX100.xml";
    EXPECT_EQ(Utf8(manager->GetParameterFileName()), modelFile);
    EXPECT_EQ(manager->GetModelParameter()->GetModelVersion(), u"1.1");
    EXPECT_EQ(manager->GetModelParameter()->GetTargetProtocol(), 3);
    EXPECT_EQ(manager->GetHasEQVFolder(), 0);

    auto* device = dynamic_cast<CCANCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
    ASSERT_NE(device, nullptr);
    auto* handler = dynamic_cast<CCANDataHandler*>(manager->GetDataHandler());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(device->GetFrameSink(), static_cast<ICANFrameSink*>(handler));
    EXPECT_EQ(device->IsConnected(), 1);
    EXPECT_EQ(device->IsReadThreadRunning(), 1);
    EXPECT_EQ(handler->IsConnected(), 1);
    EXPECT_EQ(events.States(), std::vector<int>{1});
    EXPECT_EQ(StoredProtocol(), 3);
    EXPECT_EQ(CountLogEntries("Device identification success"), 1u);
    EXPECT_EQ(CountLogEntries("Device identification failed"), 0u);
}

TEST_F(CANStartupTest, EcuMissingFromTheCatalogueGivesErrorThree) {
    PlugIn(Scenario(kUnknownEcu, 'C'));
    CLogicalManager* manager = Manager();

    EXPECT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_FAILED);
    EXPECT_EQ(manager->GetErrorCode(), 3);
    // Five attempts. Each sends one request, unless the machine stalls the test process
    // for longer than the request time-out (seen for a second and more at high CPU
    // pressure): then the attempt's batch sends it again.
    EXPECT_EQ(CountLogEntries("Device identification trying again"), 4u);
    EXPECT_GE(CountRequests(kDeviceCodeRequest), 5u);
    EXPECT_EQ(manager->IsConnectedToDevice(), 0);
    auto* device = dynamic_cast<CCANCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->IsReadThreadRunning(), 0);
    EXPECT_EQ(StoredProtocol(), 0);
}

TEST_F(CANStartupTest, SilentEcuGivesErrorTwo) {
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    scenario.faults.push_back(testsupport::SilentOn(kDeviceCodeRequest));
    PlugIn(scenario);
    UseCANTimeouts(kSilentCANTimeouts);
    CLogicalManager* manager = Manager();

    EXPECT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_FAILED);
    EXPECT_EQ(manager->GetErrorCode(), 2);
}

// The ECU's refusal (0x7B0, payload 7F 01) is no identification: its bytes are not taken
// for codes (which no product would have).
TEST_F(CANStartupTest, RefusedIdentificationGivesErrorTwo) {
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    scenario.faults.push_back(testsupport::RefuseOn(ecusim::BytePattern(ecusim::ToHex(kDeviceCodeRequest))));
    PlugIn(scenario);
    CLogicalManager* manager = Manager();

    EXPECT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_FAILED);
    EXPECT_EQ(manager->GetErrorCode(), 2);
}

// The interface goes away while the ECU is being identified (its line hangs up on the
// first device-code request): the start-up keeps its pace on the dead port and gives up
// with error 2 within what the catalogue's time-outs and retries allow.
TEST_F(CANStartupTest, InterfaceGoneDuringIdentificationEndsWithinTheTimeouts) {
    constexpr int kRequestMs = 60, kResponseMs = 800, kIdentificationMs = 450, kRetries = 2, kAttempts = 5;
    UseCANTimeouts({kRequestMs, kResponseMs, 100, kIdentificationMs, kRetries});
    ecusim::Fault hangUp;
    hangUp.kind = ecusim::FaultKind::HangUp;
    hangUp.match = ecusim::BytePattern(ecusim::ToHex(kDeviceCodeRequest));
    ecusim::Scenario scenario = Scenario(kCX100, 'C');
    scenario.faults.push_back(hangUp);
    PlugIn(scenario);
    CLogicalManager* manager = Manager();
    ASSERT_EQ(manager->GetRequestTimeout(), kRequestMs);
    ASSERT_EQ(manager->GetDeviceIdentificationTimeout(), kIdentificationMs);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_FAILED);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(manager->GetErrorCode(), 2);
    // The one the line hung up on, and a pass's repeat when a busy simulator took both in
    // before it hung up.
    EXPECT_GE(CountRequests(kDeviceCodeRequest), 1u);
    // Each attempt sends its passes paced by the request time-out and waits the response
    // time-out for the answer; one identification time-out per attempt covers its
    // settling pause and the port read under way when the line went.
    EXPECT_LT(elapsed, kAttempts * (kIdentificationMs + kRetries * kRequestMs + kResponseMs));
}

TEST_F(CANStartupTest, MissingModelFolderOrFileGivesFourOrFive) {
    PlugIn(Scenario(kCX100, 'C'));
    std::filesystem::remove(m_install->Base() / "CONF/CX100/Operation/CX100.xml");
    CLogicalManager* manager = Manager();

    EXPECT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_FAILED);
    EXPECT_EQ(manager->GetErrorCode(), 5);

    std::filesystem::remove_all(m_install->Base() / "CONF/CX100");
    EXPECT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_FAILED);
    EXPECT_EQ(manager->GetErrorCode(), 4);
    auto* device = dynamic_cast<CCANCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->IsReadThreadRunning(), 0);
    EXPECT_EQ(StoredProtocol(), 0);
}

// The catalogue sells the ECU as "CX300,CX310"; the user's "Model Name" picks one.
struct ModelNameCase {
    const char* stored;
    int result;
    const char* deviceName;
};

class ModelNameTest : public CANStartupTest, public ::testing::WithParamInterface<ModelNameCase> {};

TEST_P(ModelNameTest, StoredNameMustBeOneOfTheCatalogueNames) {
    PlugIn(Scenario(kCX300, 'C'));
    if (GetParam().stored) StoreModelName(GetParam().stored);
    CLogicalManager* manager = Manager();

    EXPECT_EQ(manager->UpdateTargetProtocol(), GetParam().result);
    EXPECT_STREQ(Utf8(manager->GetDeviceName()).c_str(), GetParam().deviceName);
    EXPECT_EQ(Utf8(manager->GetDeviceInfo()->GetName()), GetParam().deviceName);
    if (GetParam().result == CLogicalManager::STARTUP_OK) {
        EXPECT_EQ(Utf8(manager->GetParameterFileName()), BaseText() + "/CONF/CX310/Operation/Model.xml");
        EXPECT_EQ(manager->GetModelParameter()->GetModelVersion(), u"3.1");
    } else {
        EXPECT_EQ(StoredProtocol(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ModelNameTest,
    ::testing::Values(ModelNameCase{"CX310", CLogicalManager::STARTUP_OK, "CX310"},
                      ModelNameCase{" CX310 ", CLogicalManager::STARTUP_OK, "CX310"},
                      // Neither name, a part of one, a part of the list, the whole list,
                      // another letter case, nothing stored: the host has to ask.
                      ModelNameCase{"CX900", CLogicalManager::STARTUP_MODEL_NAME_UNKNOWN, "CX300,CX310"},
                      ModelNameCase{"CX3", CLogicalManager::STARTUP_MODEL_NAME_UNKNOWN, "CX300,CX310"},
                      ModelNameCase{"0,CX3", CLogicalManager::STARTUP_MODEL_NAME_UNKNOWN, "CX300,CX310"},
                      ModelNameCase{"CX300,CX310", CLogicalManager::STARTUP_MODEL_NAME_UNKNOWN, "CX300,CX310"},
                      ModelNameCase{"cx310", CLogicalManager::STARTUP_MODEL_NAME_UNKNOWN, "CX300,CX310"},
                      ModelNameCase{"", CLogicalManager::STARTUP_MODEL_NAME_UNKNOWN, "CX300,CX310"},
                      ModelNameCase{nullptr, CLogicalManager::STARTUP_MODEL_NAME_UNKNOWN, "CX300,CX310"}));

// After a 2 the host asks the user and goes on with the chosen name.
TEST_F(CANStartupTest, HostContinuesWithTheChosenName) {
    PlugIn(Scenario(kCX300, 'C'));
    CLogicalManager* manager = Manager();
    ASSERT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_MODEL_NAME_UNKNOWN);

    EXPECT_EQ(manager->InitializeDeviceSettings(u"CX310"), 0);
    EXPECT_EQ(manager->GetModelParameter()->GetModelVersion(), u"3.1");
    EXPECT_EQ(StoredProtocol(), 3);
}

// A second start-up in the same process replaces the device, the handler and the model
// sections of the first (leaks show under the sanitizers).
TEST_F(CANStartupTest, RepeatedStartupReplacesWhatTheFirstBuilt) {
    PlugIn(Scenario(kCX100, 'C'));
    CLogicalManager* manager = Manager();
    ASSERT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_OK);
    ASSERT_EQ(manager->GetDTCList()->GetSize(), 1);

    ASSERT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_OK);

    EXPECT_EQ(manager->GetDTCList()->GetSize(), 1);
    auto* device = dynamic_cast<CCANCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetFrameSink(), dynamic_cast<ICANFrameSink*>(manager->GetDataHandler()));
    EXPECT_EQ(CDataHandler::GetConnectionHandler(), manager->GetDataHandler());
    EXPECT_EQ(device->IsConnected(), 1);
    EXPECT_EQ(CountRequests(kInquiry), 2u);
}

// Shutdown while the ECU broadcasts: the read thread ends before the handler it feeds.
TEST_F(CANStartupTest, ShutdownStopsTheReadThreadBeforeTheHandlerGoes) {
    PlugIn(Scenario(kCX100, 'C'));
    CLogicalManager* manager = Manager();
    ASSERT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_OK);
    auto& ecu = dynamic_cast<ecusim::CanEcu&>(m_sim->GetEcu());
    ecu.SetBroadcasts({ecusim::CanEcu::MakeFrame(0x1A3, {0x81, 0, 0, 0, 0, 0, 0, 0})}, 5);
    auto* device = dynamic_cast<CCANCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
    ASSERT_NE(device, nullptr);
    const unsigned long routed = device->GetFramesRouted();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return device->GetFramesRouted() >= routed + 5; }));

    delete manager;

    EXPECT_EQ(CLogicalManager::GetExistingInstance(), nullptr);
    EXPECT_EQ(CDeviceManager::GetExistingInstance(), nullptr);
    EXPECT_EQ(CDataHandler::GetConnectionHandler(), nullptr);
}

// ---- UpdateTargetProtocol(name) ----

TEST_F(StartupTest, ModelChosenByNameIsTrimmedAndSetsItsProtocol) {
    PlugIn(Scenario(kCX100, 'K'));
    CLogicalManager* manager = Manager();

    EXPECT_EQ(manager->UpdateTargetProtocol(CString(u" QR310 ")), 1);

    EXPECT_EQ(manager->GetTargetProtocol(), 2);
    EXPECT_STREQ(Utf8(manager->GetDeviceName()).c_str(), "QR310");
    EXPECT_EQ(manager->GetDeviceInfo()->GetName(), u"QR310");
    EXPECT_EQ(manager->GetDeviceInfo()->GetModelFileName(), u"Model.xml");
    EXPECT_EQ(manager->GetDeviceInfo()->GetCategoryCode(), 1u);
    EXPECT_EQ(manager->GetCategoryCode(), 1u);
    EXPECT_EQ(Utf8(CPathInfo::GetInstance()->GetModelFile()), BaseText() + "/CONF/QR310/Operation/Model.xml");
    EXPECT_NE(dynamic_cast<CFramedCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice()), nullptr);
    EXPECT_NE(manager->GetDataHandler(), nullptr);
    // No inquiry: the name says it all.
    EXPECT_EQ(CountRequests(kInquiry), 0u);
}

TEST_F(StartupTest, ModelNameInAnotherLetterCaseChangesNothing) {
    PlugIn(Scenario(kCX100, 'S'));
    CLogicalManager* manager = Manager();
    ASSERT_EQ(manager->UpdateTargetProtocol(CString(u"TWX2280e")), 1);
    ASSERT_EQ(manager->GetTargetProtocol(), 1);

    EXPECT_EQ(manager->UpdateTargetProtocol(CString(u"qr310")), 1);

    EXPECT_EQ(manager->GetTargetProtocol(), 1);
    EXPECT_EQ(manager->GetCategoryCode(), 7u);
    EXPECT_EQ(manager->GetDeviceInfo()->GetCategoryCode(), 7u);
    EXPECT_STREQ(Utf8(manager->GetDeviceName()).c_str(), "qr310");
    auto* device = CDeviceManager::GetInstance()->GetCommunicationDevice();
    ASSERT_NE(dynamic_cast<CSerialCommDevice*>(device), nullptr);
    EXPECT_EQ(device->GetPortBaudRate(), 9600u);
}

TEST_F(StartupTest, ModelChosenByNameLoadsItsModelAndRunsTheCANReadThread) {
    PlugIn(Scenario(kCX100, 'C'));
    m_install->WriteFile("CONF/PZ400/Operation/Model.xml", ModelFile("6.0"));
    CLogicalManager* manager = Manager();

    EXPECT_EQ(manager->UpdateTargetProtocol(CString(u"PZ400")), 1);

    EXPECT_EQ(manager->GetTargetProtocol(), 3);
    EXPECT_EQ(manager->GetModelParameter()->GetModelVersion(), u"6.0");
    auto* device = dynamic_cast<CCANCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->IsReadThreadRunning(), 1);
    EXPECT_EQ(device->GetFrameSink(), dynamic_cast<ICANFrameSink*>(manager->GetDataHandler()));
}

// ---- The stored protocol ----

TEST_F(StartupTest, LastProtocolLivesInTheHostProfile) {
    CLogicalManager* manager = Manager();
    EXPECT_EQ(manager->GetLastDeviceProtocol(), 0);
    manager->SaveLastDeviceProtocol(2);
    EXPECT_EQ(m_profile.GetProfileString(u"DeviceInfo", u"ProtocolCode"), u"2");
    EXPECT_EQ(manager->GetLastDeviceProtocol(), 2);
}

}  // namespace
}  // namespace startuptest
