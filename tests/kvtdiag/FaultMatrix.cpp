/*
 * Builds the table of test targets that the fault matrix runs the diagnostic program against, and
 * turns each pairing of a target with a link fault into a simulator scenario, an expected outcome
 * and a time limit. MakeTargets builds the table once, and Targets() hands it out. Each target
 * gives the request that one-off faults strike (first), where a hang-up lands (later, after
 * laterSkip matches), the request a lost-request fault strikes (changing) and an optional busy
 * hook. WhyNotServed and WhyNotPlayed give the reason a cell is absent or cannot be played, or an
 * empty string when it can. For a playable cell, FaultedScenario loads the protocol's sample
 * scenario and adds the fault, Expect gives the outcome, and BoundMs gives the time limit from the
 * same fields and from the CAN timing that SampleCANTiming reads out of the sample product list.
 */
#include "FaultMatrix.h"

#include <fstream>
#include <regex>
#include <sstream>

#include "support/AnswerWindows.h"

namespace faultmatrix {

namespace {

using O = Operation;
using P = Protocol;
using F = LinkFault;

// Root of the sample data, set at build time by a macro. The scenario files, the product list and
// the engine data file of the eQV target are all looked up under it.
const std::string kSampleDir = KVTLL_SAMPLE_DIR;

// The serial-line requests of the SL200 sample: command, sub-command, address, data.
const char* const kSLIdentification = "01 43 41 30 30";
const char* const kSLDTCCount = "01 42 44";
const char* const kSLHistoryPointer = "01 42 48";
const char* const kSLHistoryBlock = "01 43 48";
const char* const kSLDataBlock1 = "01 43 50 31 30";
const char* const kSLDataBlock2 = "01 43 50 32 30";
const char* const kSLTestModeStart = "01 5A 5A 46 30 30 31";
const char* const kSLClear = "01 5A 5A 45 30";
const char* const kSLFuelPumpOn = "01 54 5A 36 30 30 31";
// The length-framed requests of the LF400 sample: address 70, length, command.
const char* const kLFIdentification = "70 05 71";
const char* const kLFDTCPage1 = "70 05 13 01";
const char* const kLFHistoryRecord = "70 05 15";
const char* const kLFLiveData = "70 05 21";
const char* const kLFLiveSpeed = "70 05 21 0C";
const char* const kLFLiveCoolant = "70 05 21 05";
const char* const kLFSnapshot = "70 05 19";
const char* const kLFClear = "70 05 18";
const char* const kLFInjectorTest = "70 06 30 01";
const char* const kLFIdleSetting = "70 05 21 43";
const char* const kLFWriteIdle = "70 06 3B";
const char* const kLFWriteIdleByte = "70 06 3B 43";
const char* const kLFSchedule = "70 05 21 42";
const char* const kLFWriteSchedule = "70 06 3C";
const char* const kLFWriteIntervalHigh = "70 06 3C 11";   // the second byte of the oil change interval
// The CAN requests of the CN600 sample (identifier 0x7C0, command).
const char* const kCANDeviceCode = "01 07 C0 01";
const char* const kCANErrorNumbers = "01 07 C0 02";
const char* const kCANHistoryRecord = "01 07 C0 08";
const char* const kCANStarterTest = "01 07 C0 40";
// The eQV engine's requests: diagnostic mode, engine code.
const char* const kEqvDiagnosticMode = "01 45 42";
const char* const kEqvEngineCode = "01 43 42";

// Expected report lines of a data list read. The single read and the watch-with-log target on the
// same protocol share the same list.
const std::vector<std::string> kSLDataList{"SL_RPM=820", "SL_ECT=82", "SL_TPS=20.0", "SL_RUN=Running",
                                           "SL_VB=13.8", "SL_STA=ON",  "SL_VER=01020304"};
// Expected lines of the history report. The clear target on this protocol also uses this list as
// its backupExpected.
const std::vector<std::string> kSLHistory{"#1 03",
                                          "#1 03/SL_H_RPM=850",
                                          "#1 03/SL_H_ECT=60",
                                          "#1 03/SL_H_HRS=805.0",
                                          "#2 01",
                                          "#2 01/SL_H_RPM=1860",
                                          "#2 01/SL_H_ECT=96",
                                          "#2 01/SL_H_HRS=800.0"};
const std::vector<std::string> kLFDataList{"LF_RPM=800",     "LF_ECT=82",          "LF_MAP=101",
                                           "LF_HRS=2468.0", "LF_GEAR=Forward", "LF_KILL=ON"};
const std::vector<std::string> kLFHistory{"#1 12-3",       "#1 12-3/LF_H_RPM=1850", "#1 12-3/LF_H_ECT=96",
                                          "#2 15-1",       "#2 15-1/LF_H_RPM=900",  "#2 15-1/LF_H_ECT=70"};
const std::vector<std::string> kCANDataList{"CN_RPM=205", "CN_ECT=42", "CN_PTO=ON"};
const std::vector<std::string> kCANHistory{"#1 1A327", "#1 1A327/CN_H_RPM=462", "#1 1A327/CN_H_ECT=56",
                                           "#1 1A327/CN_H_HRS=1234.0"};

// What a clear leaves: the records' codes and the pointer of the SL200's history list at
// zero; the LF400's history records and history DTC zeroed.
const std::vector<StateChange> kSLCleared{{"block.H.50", "000744881F4000000000000000000000"},
                                          {"block.H.51", "000352641F7200000000000000000000"},
                                          {"block.H.52", "00000000000000000000000000000000"},
                                          {"pointer.H.01", "0"},
                                          {"slots.H", "00 00 00 00"},
                                          {"clears", "+"}};
const std::vector<StateChange> kLFCleared{{"block.15.01", "00 00 00 00"}, {"block.15.02", "00 00 00"},
                                          {"block.15.11", "00 00 00 00"}, {"block.15.12", "00 00 00"},
                                          {"block.17.00", "00 00"},       {"clears", "+"}};

// Copies its arguments into a Target. requests is multiplied by the protocol's pacing in BoundMs.
// first and later, with laterSkip, are the byte patterns the faults match. failedExchanges scales
// the Silence bound.
Target Make(Operation operation, Protocol protocol, std::string arguments, ReportKind report, int requests,
            std::string first, std::string later, int laterSkip, int failedExchanges,
            std::vector<std::string> expected) {
    Target target;
    target.operation = operation;
    target.protocol = protocol;
    target.arguments = std::move(arguments);
    target.report = report;
    target.requests = requests;
    target.first = std::move(first);
    target.later = std::move(later);
    target.laterSkip = laterSkip;
    target.failedExchanges = failedExchanges;
    target.expected = std::move(expected);
    return target;
}

// Fills the target table in protocol order. Fields that Make does not take are set on t.back()
// right after the push, so each such line must follow the push of its own target.
std::vector<Target> MakeTargets() {
    std::vector<Target> t;
    // Serial line: the SL200.
    t.push_back(Make(O::Identify, P::SerialLine, "identify", ReportKind::Identification, 1, kSLIdentification,
                     kSLIdentification, 0, 5, {"product=SL200", "protocol=1"}));
    t.push_back(Make(O::DTC, P::SerialLine, "dtc", ReportKind::DTCs, 7, kSLDTCCount, kSLHistoryPointer, 0, 2,
                     {"dtc 01", "dtc 01/SL_H_RPM=1860", "dtc 01/SL_H_ECT=96", "dtc 01/SL_H_HRS=800.0", "dtc 03",
                      "dtc 03/SL_H_RPM=850", "dtc 03/SL_H_ECT=60", "dtc 03/SL_H_HRS=805.0", "dtc 04"}));
    // A plain read puts its one-off faults on the first data block and hangs up on the second.
    t.push_back(Make(O::DataList, P::SerialLine, "datalist", ReportKind::Tables, 2, kSLDataBlock1, kSLDataBlock2, 0, 1,
                     kSLDataList));
    // The watch asks for the same block again and again. A laterSkip of 2 lets two matches of that
    // request pass before the hang-up strikes.
    t.push_back(Make(O::DataListWatch, P::SerialLine, "datalist --watch --count 5 --log", ReportKind::Tables, 10,
                     kSLDataBlock1, kSLDataBlock1, 2, 1, kSLDataList));
    t.back().logReadsBeforeLater = 4;
    t.push_back(Make(O::History, P::SerialLine, "history", ReportKind::Records, 5, kSLHistoryPointer,
                     kSLHistoryBlock, 1, 1, kSLHistory));
    // The clear target is the one whose changes, backup and changing request are checked. Its
    // changing request is the clear itself, so the lost-request faults hit that request and not
    // the reads before it.
    t.push_back(Make(O::HistoryClear, P::SerialLine, "history clear --yes", ReportKind::Clear, 9, kSLHistoryPointer,
                     kSLClear, 0, 1, {"cleared=true"}));
    t.back().changes = kSLCleared;
    t.back().backupExpected = kSLHistory;
    t.back().changing = kSLClear;
    t.push_back(Make(O::TestRun, P::SerialLine, "test run FT_PUMP --method ON --yes", ReportKind::Test, 3,
                     kSLTestModeStart, kSLFuelPumpOn, 0, 2, {"result=1", "testModeEnded=true"}));
    t.back().changing = kSLFuelPumpOn;
    // Length-framed: the LF400.
    t.push_back(Make(O::Identify, P::LengthFramed, "identify", ReportKind::Identification, 1, kLFIdentification,
                     kLFIdentification, 0, 5, {"product=LF400", "protocol=2"}));
    t.push_back(Make(O::DTC, P::LengthFramed, "dtc", ReportKind::DTCs, 6, kLFDTCPage1, kLFHistoryRecord, 1, 2,
                     {"dtc 12-3", "dtc 12-3/LF_H_RPM=1850", "dtc 12-3/LF_H_ECT=96", "dtc 41-0", "dtc 15-1",
                      "dtc 15-1/LF_H_RPM=900", "dtc 15-1/LF_H_ECT=70"}));
    t.push_back(Make(O::DataList, P::LengthFramed, "datalist", ReportKind::Tables, 5, kLFLiveSpeed, kLFLiveCoolant,
                     0, 1, kLFDataList));
    t.push_back(Make(O::DataListWatch, P::LengthFramed, "datalist --watch --count 5 --log", ReportKind::Tables, 25,
                     kLFLiveSpeed, kLFLiveSpeed, 2, 1, kLFDataList));
    t.back().logReadsBeforeLater = 4;
    t.push_back(Make(O::History, P::LengthFramed, "history", ReportKind::Records, 4, kLFHistoryRecord, kLFHistoryRecord,
                     2, 3, kLFHistory));
    t.push_back(Make(O::Snapshot, P::LengthFramed, "snapshot", ReportKind::Records, 6, kLFSnapshot, kLFSnapshot, 2, 3,
                     {"#1 12-3 @-10", "#1 12-3 @-10/LF_D_RPM=800", "#1 12-3 @-10/LF_D_MAP=90", "#2 12-3 @-5",
                      "#2 12-3 @-5/LF_D_RPM=1600", "#2 12-3 @-5/LF_D_MAP=120", "#3 12-3 @0",
                      "#3 12-3 @0/LF_D_RPM=2400", "#3 12-3 @0/LF_D_MAP=140"}));
    t.push_back(Make(O::HistoryClear, P::LengthFramed, "history clear --yes", ReportKind::Clear, 9, kLFHistoryRecord,
                     kLFClear, 0, 3, {"cleared=true"}));
    t.back().changes = kLFCleared;
    t.back().backupExpected = kLFHistory;
    t.back().changing = kLFClear;
    // Busy on this target is played only through this hook. It sets a scenario option of the
    // length-framed simulator, and WhyNotPlayed rejects Busy on any target left without a hook.
    t.back().busy = [](ecusim::Scenario& scenario) { scenario.lengthFramed["clearBusy"] = "6"; };
    t.push_back(Make(O::TestRun, P::LengthFramed, "test run FT_INJ --method 'Cylinder 1' --yes", ReportKind::Test, 2,
                     kLFInjectorTest, kLFInjectorTest, 1, 2, {"result=1", "testModeEnded=true"}));
    t.back().changing = kLFInjectorTest;
    // The injector answers "running" once before it is done; a test still running when it
    // is asked again has failed.
    t.back().busy = [](ecusim::Scenario& scenario) {
        for (ecusim::ScenarioItem& test : scenario.tests)
            if (test.Get("command") == "30" && test.Get("id") == "01") test.attributes["running"] = "2";
    };
    // nextArguments and nextChanges give a second command, with the state changes it is expected
    // to cause, after the first write.
    t.push_back(Make(O::RewriteSet, P::LengthFramed, "rewrite set 'RW_IDLE=1300 rpm' --yes", ReportKind::Changes, 9,
                     kLFIdleSetting, kLFWriteIdle, 0, 2, {"RW_IDLE: 1200 -> 1300"}));
    t.back().changes = {{"block.21.43", "82"}, {"writesAccepted", "+"}};
    t.back().changing = kLFWriteIdleByte;
    t.back().nextArguments = "rewrite set 'RW_IDLE=1100 rpm' --yes";
    t.back().nextChanges = {{"block.21.43", "6E"}, {"writesAccepted", "+"}};
    t.back().busy = [](ecusim::Scenario& scenario) { scenario.lengthFramed["e2pBusy"] = "6"; };
    t.push_back(Make(O::MaintenanceSet, P::LengthFramed, "maintenance set MS_OILINT=300 --yes", ReportKind::Changes, 17,
                     kLFSchedule, kLFWriteSchedule, 1, 2, {"MS_OILINT: 250 -> 300"}));
    t.back().changes = {{"block.21.42", "01 2C B4 0F"}, {"writesAccepted", "+"}};
    t.back().changing = kLFWriteIntervalHigh;
    t.back().nextArguments = "maintenance set MS_OILINT=200 --yes";
    t.back().nextChanges = {{"block.21.42", "00 C8 B4 0F"}, {"writesAccepted", "+"}};
    t.back().busy = [](ecusim::Scenario& scenario) { scenario.lengthFramed["e2pBusy"] = "6"; };
    // CAN: the CN600.
    t.push_back(Make(O::Identify, P::CAN, "identify", ReportKind::Identification, 1, kCANDeviceCode, kCANDeviceCode,
                     0, 5, {"product=CN600", "protocol=3"}));
    t.push_back(Make(O::DTC, P::CAN, "dtc", ReportKind::DTCs, 4, kCANErrorNumbers, kCANHistoryRecord, 0, 2,
                     {"dtc 1A327", "dtc 1A327/CN_H_RPM=462", "dtc 1A327/CN_H_ECT=56", "dtc 1A327/CN_H_HRS=1234.0"}));
    // An empty first and later mark the CAN data list as broadcast only: it sends no request, so
    // requests is 0, and FaultedScenario places its faults on broadcast frames.
    t.push_back(Make(O::DataList, P::CAN, "datalist", ReportKind::Tables, 0, "", "", 0, 1, kCANDataList));
    t.push_back(Make(O::DataListWatch, P::CAN, "datalist --watch --count 5 --log", ReportKind::Tables, 5, "", "", 0, 1,
                     kCANDataList));
    t.push_back(Make(O::History, P::CAN, "history", ReportKind::Records, 4, kCANErrorNumbers, kCANHistoryRecord, 0, 2,
                     kCANHistory));
    t.push_back(Make(O::TestRun, P::CAN, "test run FT_STARTER --method 0 --yes", ReportKind::Test, 1, kCANStarterTest,
                     kCANStarterTest, 0, 1, {"result=1", "testModeEnded=true"}));
    // The function test's expected change is a test entry that the simulator state records.
    t.back().changes = {{"test.40 10 01 00 00 00 00", "01"}};
    t.back().changing = kCANStarterTest;
    // eQV: the engine of the sample's engine data file.
    t.push_back(Make(O::EqvRead, P::Eqv, "eqv read --file '" + kSampleDir + "/eQV/RMNEV-70196.bin'",
                     ReportKind::Engine, 2, kEqvDiagnosticMode, kEqvEngineCode, 0, 1,
                     {"engine=RMNEV-70196", "userId=4660"}));
    t.back().changes = {{"diagnosticMode", "on"}};
    t.back().changing = kEqvDiagnosticMode;
    return t;
}

}  // namespace

// Readable column and row labels. Each switch covers every enumerator, and the trailing return
// gives an empty string only for a value outside the enumeration.
std::string Name(Operation operation) {
    switch (operation) {
    case O::Identify: return "identify";
    case O::DTC: return "dtc";
    case O::DataList: return "datalist";
    case O::DataListWatch: return "datalist ×5 with a log";
    case O::History: return "history";
    case O::Snapshot: return "snapshot";
    case O::HistoryClear: return "history clear";
    case O::TestRun: return "test run";
    case O::RewriteSet: return "rewrite set";
    case O::MaintenanceSet: return "maintenance set";
    case O::EqvRead: return "eqv read";
    }
    return {};
}

std::string Name(Protocol protocol) {
    switch (protocol) {
    case P::SerialLine: return "SL200";
    case P::LengthFramed: return "LF400";
    case P::CAN: return "CN600";
    case P::Eqv: return "eQV";
    }
    return {};
}

std::string Name(LinkFault fault) {
    switch (fault) {
    case F::None: return "none";
    case F::Garbage: return "garbage first";
    case F::Corrupted: return "corrupted";
    case F::LateInside: return "late, inside";
    case F::LateOutside: return "late, outside";
    case F::OneMissing: return "one missing";
    case F::Silence: return "silence";
    case F::HangUp: return "hang-up";
    case F::Refusal: return "refusal";
    case F::LostRefused: return "lost, refused";
    case F::LostSilent: return "lost, silent";
    case F::Busy: return "busy";
    }
    return {};
}

// Names that follow the enumerators' spelling, for places where a plain identifier is needed
// instead of a label.
std::string Identifier(Operation operation) {
    switch (operation) {
    case O::Identify: return "Identify";
    case O::DTC: return "DTC";
    case O::DataList: return "DataList";
    case O::DataListWatch: return "DataListWatch";
    case O::History: return "History";
    case O::Snapshot: return "Snapshot";
    case O::HistoryClear: return "HistoryClear";
    case O::TestRun: return "TestRun";
    case O::RewriteSet: return "RewriteSet";
    case O::MaintenanceSet: return "MaintenanceSet";
    case O::EqvRead: return "EqvRead";
    }
    return {};
}

std::string Identifier(Protocol protocol) {
    switch (protocol) {
    case P::SerialLine: return "SerialLine";
    case P::LengthFramed: return "LengthFramed";
    case P::CAN: return "CAN";
    case P::Eqv: return "Eqv";
    }
    return {};
}

std::string Identifier(LinkFault fault) {
    switch (fault) {
    case F::None: return "None";
    case F::Garbage: return "Garbage";
    case F::Corrupted: return "Corrupted";
    case F::LateInside: return "LateInside";
    case F::LateOutside: return "LateOutside";
    case F::OneMissing: return "OneMissing";
    case F::Silence: return "Silence";
    case F::HangUp: return "HangUp";
    case F::Refusal: return "Refusal";
    case F::LostRefused: return "LostRefused";
    case F::LostSilent: return "LostSilent";
    case F::Busy: return "Busy";
    }
    return {};
}

// The table is built on first use as a function-local static. C++ makes that first use
// thread-safe, and the returned reference stays valid for the rest of the run.
const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = MakeTargets();
    return targets;
}

// A cell is served when any target matches both the operation and the protocol; the empty string
// means served. Otherwise the eQV checks come first, so an eQV cell always gets the eQV reason
// before the per-operation reasons are tried.
std::string WhyNotServed(Operation operation, Protocol protocol) {
    for (const Target& target : Targets())
        if (target.operation == operation && target.protocol == protocol) return {};
    if (protocol == P::Eqv) return "an eQV engine serves only the eQV commands";
    if (operation == O::EqvRead) return "eQV engines only";
    switch (operation) {
    case O::Snapshot: return "the model has no on-board snapshot";
    case O::HistoryClear: return "the model has no history clear";
    case O::RewriteSet: return "the model has no rewrite mode";
    case O::MaintenanceSet: return "the model has no maintenance schedule";
    default: return "no target";
    }
}

// Gives a reason to skip a served cell under a fault, or an empty string when the cell can be
// played.
std::string WhyNotPlayed(const Target& target, LinkFault fault) {
    // An empty first marks the broadcast-only CAN data list. It has no request to refuse or to
    // hang up on.
    const bool broadcastOnly = target.first.empty();
    if (fault == F::Busy && !target.busy) {
        if (target.protocol != P::LengthFramed)
            return "The serial-line, CAN and eQV protocols define no busy answer.";
        return "A length-framed read has no busy answer: only a clear, a write (its memory-busy block) and a "
               "running function test say they are busy.";
    }
    // The lost faults strike the changing request, so a target without one has nothing to lose.
    if ((fault == F::LostRefused || fault == F::LostSilent) && target.changing.empty())
        return "A read changes nothing in the ECU: a request it never got is, to the run, a refusal or an answer "
               "missing (the columns refusal, one missing and silence).";
    if (broadcastOnly && (fault == F::HangUp || fault == F::Refusal))
        return "The CAN data list sends no request: its values are broadcast.";
    return {};
}

// Builds the outcome the run must show for a target and fault: failure, an optional error code and
// a text, and a note with the reason. Cases the code does not single out get the default
// Expectation, because the program recovers from them by asking again.
Expectation Expect(const Target& target, LinkFault fault) {
    const bool identify = target.operation == O::Identify;
    const bool eqv = target.protocol == P::Eqv;
    // The eQV cases are checked first, since eQV does not retry: these faults fail an eQV run even
    // though the same faults are recovered on the other protocols.
    if (eqv && (fault == F::Garbage || fault == F::Corrupted || fault == F::LateOutside || fault == F::OneMissing))
        return {false, std::nullopt, "the engine on",
                "The eQV protocol sends each request once and realigns an answer only behind an EOT SOH pair: a "
                "lost, late, garbled or corrupted answer fails the run (exit 1), and the next run succeeds."};
    if (fault == F::Busy && target.operation == O::TestRun)
        return {false, 8, "",
                "A length-framed function test that answers \"running\" is asked once more, and fails when it is "
                "still running then (error code 8)."};
    if (target.first.empty() && fault == F::LateOutside)
        return {false, -1, "did not answer",
                "Broadcast values are waited for up to the catalogue's response time-out: values that come later "
                "are not read (exit 1, code -1)."};
    // For the lasting faults, Identify fails with code 2 and eQV with no code. Other operations
    // get -1 when nothing answers and 7 when the ECU refuses. For example, Refusal on a serial DTC
    // read expects code 7.
    switch (fault) {
    case F::Silence:
        return {false, identify ? 2 : eqv ? std::optional<int>() : -1, "", ""};
    case F::Refusal:
        return {false, identify ? 2 : eqv ? std::optional<int>() : 7, "", ""};
    case F::LostRefused:
        return {false, eqv ? std::optional<int>() : 7, "", ""};
    case F::LostSilent:
        return {false, eqv ? std::optional<int>() : -1, "", ""};
    case F::HangUp:
        // Hang-up is the one outcome here that is told only by its text, on every protocol.
        return {false, std::nullopt, "the interface went away", ""};
    default:
        return {};
    }
}

// Reads the whole product list into memory and takes the first match of each timing attribute
// anywhere in the file. An attribute that is missing, or a file that cannot be opened (so the text
// is empty), gives 0 for that value.
CANTiming SampleCANTiming() {
    std::ifstream in(kSampleDir + "/ProductList.xml");
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    const auto attribute = [&xml](const std::string& name) {
        std::smatch match;
        // Only a plain run of decimal digits in double quotes matches, so a value with a sign or a
        // unit is read as absent (0).
        const std::regex pattern(name + "=\"([0-9]+)\"");
        return std::regex_search(xml, match, pattern) ? std::stoi(match[1]) : 0;
    };
    return {attribute("RequestTimeout"), attribute("ResponseTimeout"), attribute("ReadTimeout"),
            attribute("DeviceIdentificationTimeout"), attribute("RetryCount")};
}

// Gives a window only for the eQV late-inside cell. Every other pair gets 0.
int AnswerWindowMs(const Target& target, LinkFault fault) {
    // An eQV request is sent once: an answer a third into the library's 150 ms window is
    // missed when a loaded machine stalls the run for longer, and the cell fails. Its late
    // answer comes a third into a window no stall outlasts instead. (The other protocols
    // ask again.)
    return target.protocol == P::Eqv && fault == F::LateInside ? testsupport::kKvtdiagAnswerWindowMs : 0;
}

namespace {

// The delays of a late answer: well inside the wait for its beginning (a third of the
// serial answer window, of the CAN read time-out; within the length-framed header's quiet
// reads), and after the wait of one attempt (a batch's, and the first broadcast's, on CAN).
unsigned LateInsideMs(const Target& target, const CANTiming& can) {
    // Each delay is a third of the wait it must land inside. On the length-framed protocol, a
    // quiet attempt of 300 ms gives a delay of 100 ms.
    switch (target.protocol) {
    case P::SerialLine: return CSessionState::DEFAULT_SERIAL_ANSWER_WINDOW / 3;
    // AnswerWindowMs is non-zero here because this branch is reached only for eQV, and it is given
    // LateInside.
    case P::Eqv: return static_cast<unsigned>(AnswerWindowMs(target, F::LateInside) / 3);
    case P::LengthFramed: return SilentAttemptMs(target.protocol, can) / 3;
    case P::CAN: return static_cast<unsigned>(can.read / 3);
    }
    return 0;
}

// Non-CAN answers come half as late again as one quiet attempt: 400 ms becomes 600 ms. On CAN the
// answer comes after two quiet batches plus half the response time-out.
unsigned LateOutsideMs(Protocol protocol, const CANTiming& can) {
    if (protocol == P::CAN) return static_cast<unsigned>(SilentBatchMs(can, 2) + can.response / 2);
    return static_cast<unsigned>(SilentAttemptMs(protocol, can) * 3 / 2);
}

// Builds a simulator fault on the requests that match pattern. count and skip are copied as given.
// One-off faults take the default count 1.
ecusim::Fault On(ecusim::FaultKind kind, const std::string& pattern, int count = 1, int skip = 0) {
    ecusim::Fault fault;
    fault.kind = kind;
    fault.match = ecusim::BytePattern(pattern);
    fault.count = count;
    fault.skip = skip;
    return fault;
}

// Broadcast faults of the CAN data list, whose values come unasked: from the first turn
// on, for the given turns (0: to the end). A garbled frame is cut short, or with cutShort
// false has its checksum byte inverted.
void OnBroadcasts(ecusim::Scenario& scenario, ecusim::BroadcastFault::Kind kind, unsigned turns,
                  unsigned delayMs = 0, bool cutShort = true) {
    ecusim::BroadcastFault fault;
    fault.kind = kind;
    // With turns left at 0, forFrames keeps its default, which the comment above describes as
    // lasting to the end.
    if (turns > 0) fault.forFrames = turns;
    // Only a garble that is cut short sets a length. A checksum garble keeps the frame's full
    // length.
    if (kind == ecusim::BroadcastFault::Kind::Garble && cutShort) fault.length = 5;
    fault.delayMs = delayMs;
    scenario.broadcastFaults.push_back(fault);
}

// The byte of an answer a corruption changes: one the operation reads (a data byte, or the
// status the ECU confirms with), so that only the answer's checksum can tell.
int CorruptedByte(Protocol protocol) {
    switch (protocol) {
    case P::SerialLine:
    case P::Eqv: return 5;            // the first payload character
    case P::LengthFramed: return -2;  // the last data byte
    case P::CAN: return 5;            // a data byte
    }
    return 0;
}

// Requests of the start-up that the ECU answers (its identification; none for eQV).
int StartupRequests(Protocol protocol) { return protocol == P::Eqv ? 0 : 1; }

}  // namespace

// Time limit for one cell: a fixed allowance, the paced requests, and the fault's waits with half
// again as margin. For example, 7 requests at 50 ms pacing and 1000 ms of waits give 5000 + 350 +
// 1500 = 6850 ms.
int BoundMs(const Target& target, LinkFault fault, const CANTiming& can) {
    // Starting the program and loading the model on a loaded machine; the answered
    // requests, paced by the protocol.
    constexpr int kRunAllowanceMs = 5000;
    int waits = 0;
    switch (fault) {
    case F::LateInside: waits = static_cast<int>(LateInsideMs(target, can)); break;
    // A late-outside answer also costs a quiet exchange, so its delay falls through and adds that
    // exchange.
    case F::LateOutside: waits = static_cast<int>(LateOutsideMs(target.protocol, can)); [[fallthrough]];
    case F::OneMissing:
    case F::Garbage: waits += SilentExchangeMs(target.protocol, can); break;
    case F::Silence:
        // Silence repeats for every failed exchange. Identify uses the identification wait, and
        // every other operation uses the failed-exchange wait.
        waits = target.operation == O::Identify
                    ? target.failedExchanges * SilentIdentificationMs(target.protocol, can)
                    : target.failedExchanges * FailedExchangeMs(target.protocol, can);
        break;
    case F::Corrupted: waits = SilentExchangeMs(target.protocol, can); break;
    case F::LostSilent:
        // The exchange, the re-connection, and the exchange once more.
        waits = FailedExchangeMs(target.protocol, can) + SilentExchangeMs(target.protocol, can);
        break;
    // Busy is allowed six quiet exchanges. Fault kinds not listed here add no wait beyond the
    // allowance and the pacing.
    case F::Busy: waits = 6 * SilentExchangeMs(target.protocol, can); break;
    default: break;
    }
    return kRunAllowanceMs + target.requests * RequestPacingMs(target.protocol, can) + waits * 3 / 2;
}

// eQV engines have no product name in the sample, so they get an empty string.
std::string SampleProduct(Protocol protocol) { return protocol == P::Eqv ? std::string() : Name(protocol); }

std::string SampleScenarioFile(Protocol protocol) {
    switch (protocol) {
    case P::SerialLine: return "sl200.scenario";
    case P::LengthFramed: return "lf400.scenario";
    case P::CAN: return "default.scenario";
    case P::Eqv: return "eqv.scenario";
    }
    return {};
}

// Loads a fresh copy of the protocol's sample scenario and adds the fault. A case adds either
// request faults or broadcast faults, except Silence on CAN, which adds both.
ecusim::Scenario FaultedScenario(const Target& target, LinkFault fault, const CANTiming& can) {
    ecusim::Scenario scenario = ecusim::LoadScenario(kSampleDir + "/sim/" + SampleScenarioFile(target.protocol));
    using K = ecusim::FaultKind;
    using B = ecusim::BroadcastFault::Kind;
    // Faults of the broadcast-only target go onto broadcast frames, since no request exists to
    // match.
    const bool broadcastOnly = target.first.empty();
    switch (fault) {
    case F::None: break;
    case F::Garbage:
        if (broadcastOnly) OnBroadcasts(scenario, B::Garble, 1);
        else scenario.faults.push_back(On(K::Garbage, target.first));
        break;
    case F::LateInside:
    case F::LateOutside: {
        const unsigned delay = fault == F::LateInside ? LateInsideMs(target, can) : LateOutsideMs(target.protocol, can);
        if (broadcastOnly) {
            OnBroadcasts(scenario, B::Late, 0, delay);
        } else {
            ecusim::Fault late = On(K::Late, target.first);
            late.delayMs = delay;
            scenario.faults.push_back(late);
        }
        break;
    }
    case F::OneMissing:
        if (broadcastOnly) OnBroadcasts(scenario, B::Drop, 1);
        else scenario.faults.push_back(On(K::NoAnswer, target.first));
        break;
    case F::Silence:
        // Identify is silenced on its own request. Every other operation lets the start-up
        // requests that the ECU answers pass (one, or none for eQV) and then gets no answer. Both
        // use count 0, not the 1 of the one-off faults.
        if (target.operation == O::Identify)
            scenario.faults.push_back(On(K::NoAnswer, target.first, 0));
        else
            scenario.faults.push_back(On(K::NoAnswer, "", 0, StartupRequests(target.protocol)));
        // On CAN the broadcasts are dropped to the end as well, so the silence covers the values
        // that arrive unasked.
        if (target.protocol == P::CAN) OnBroadcasts(scenario, B::Drop, 0);
        break;
    // The hang-up lands on the later request after laterSkip matches. Targets whose later is the
    // same as first can therefore hang up partway through a run.
    case F::HangUp: scenario.faults.push_back(On(K::HangUp, target.later, 1, target.laterSkip)); break;
    case F::Corrupted:
        if (broadcastOnly) {
            OnBroadcasts(scenario, B::Garble, 1, 0, false);
        } else {
            ecusim::Fault corrupt = On(K::Corrupt, target.first);
            corrupt.corruptAt = CorruptedByte(target.protocol);
            // The mask changes a single bit of the byte CorruptedByte picks, so the answer keeps
            // its length and only the checksum shows the change.
            corrupt.mask = 0x01;
            scenario.faults.push_back(corrupt);
        }
        break;
    case F::Refusal: scenario.faults.push_back(On(K::Refuse, target.first, 0)); break;
    case F::LostRefused:
    case F::LostSilent: {
        // The lost faults strike the changing request with requestLost set. A LostRefused answer
        // is a refusal and a LostSilent one is silence, and Expect gives these the codes 7 and -1
        // on protocols other than eQV.
        ecusim::Fault lost = On(fault == F::LostRefused ? K::Refuse : K::NoAnswer, target.changing, 0);
        lost.requestLost = true;
        scenario.faults.push_back(lost);
        break;
    }
    // Requires a target with a busy hook; for Busy, that is the one case WhyNotPlayed leaves
    // playable.
    case F::Busy: target.busy(scenario); break;
    }
    return scenario;
}

}  // namespace faultmatrix
