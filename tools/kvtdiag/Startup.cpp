/*
 * Runs the start-up of a diagnosis on a session's port and turns its failures into text a
 * technician can act on. StartDiagnosisOnPort loads the catalogue and picks the port, then
 * StartDiagnosis calls the manager's UpdateTargetProtocol under a WaitNotice whose progress
 * callback reads the session's debug log. A start-up that succeeds remembers the port, checks the
 * model and marks the session's start-up as standing, so later commands of a batch skip it. Any
 * other result goes to ThrowStartupFailure, which checks the port first, then the interface's
 * inquiry answer, then falls back to the general Meaning of the error code.
 */
#include "Startup.h"

#include <cctype>
#include <fstream>

#include "InstallationCheck.h"
#include "Output.h"
#include "Session.h"
#include "WaitNotice.h"
#include "core/LogicalManager.h"
#include "core/ProtocolDetector.h"
#include "env/PathInfo.h"

namespace {

// How far the start-up got, from the notes it writes to the debug log.
std::string StartupProgress(const std::string& debugLog) {
    // Rereads the whole log on each call and counts the retry notes, so one note means attempt 2;
    // a log that cannot be opened or holds no note gives empty text and the notice adds no detail.
    std::ifstream in(debugLog);
    int attempt = 1;
    for (std::string line; std::getline(in, line);)
        if (line.find("Device identification trying again") != std::string::npos) ++attempt;
    return attempt > 1 ? "identification attempt " + std::to_string(attempt) : std::string();
}

std::string HexByte(unsigned char byte) {
    const char* const digits = "0123456789ABCDEF";
    // Two upper-case hex digits, high nibble first: 0x4A gives "4A".
    return {digits[byte >> 4], digits[byte & 0x0F]};
}

// What the interface's answer to the protocol inquiry says about a start-up that found no
// ECU (error code 1 or 2); empty when it named a protocol served here.
std::string InquiryProblem(const CLogicalManager& manager, const std::string& device) {
    const int nErrorCode = manager.GetErrorCode();
    // Only the two codes where no ECU was found are explained from the inquiry answer; every other
    // code gives empty text so that the caller falls back to Meaning.
    if (nErrorCode != CLogicalManager::ERROR_NO_PROTOCOL && nErrorCode != 2) return {};
    switch (const unsigned char answer = manager.GetInquiryAnswer()) {
    // A zero answer is treated as no answer at all; the text also names the stored protocol's
    // identification only when GetTargetProtocol is above zero.
    case 0: {
        std::string text = "no interface answered on " + device + ": the protocol inquiry went unanswered " +
                           std::to_string(CProtocolDetector::INQUIRY_ATTEMPTS) + " times";
        if (manager.GetTargetProtocol() > 0)
            text += ", and no ECU answered the identification of protocol " + ProtocolText(manager.GetTargetProtocol()) +
                    " that the host profile stores from an earlier start-up";
        return text + " (is the interface plugged in, powered, and on this port?)";
    }
    case 'Q':
        return "the interface on " + device + " answered 'Q': this is an eQV engine: use kvtdiag eqv (kvtdiag eqv --help)";
    case 'S':
    // These answers give empty text, so ThrowStartupFailure explains the code with Meaning
    // instead.
    case 'K':
    case 'C':
    case 'E':
        return {};
    default:
        // Any other answer is quoted as a character only when printable, and always in hex: 'X'
        // (0x58), or just (0x07) for a control byte.
        return "the interface on " + device + " answered the protocol inquiry with the code " +
               (std::isprint(answer) ? "'" + std::string(1, char(answer)) + "' (0x" : "(0x") + HexByte(answer) +
               "), a protocol kvtdiag does not serve";
    }
}

// The reason the start-up left, with the code; the port's own state first, since a port
// that went away or never opened explains every later silence, then the interface's answer
// to the inquiry.
[[noreturn]] void ThrowStartupFailure(const CLogicalManager& manager, const PortChoice& port) {
    const int nErrorCode = manager.GetErrorCode();
    // The port's own state is checked before anything else, since a port that vanished explains
    // every later silence and its message replaces the inquiry's.
    if (const std::string gone = InterfaceGone(port, "the start-up"); !gone.empty())
        throw CommandFailure(gone, nErrorCode);
    std::string reason = InquiryProblem(manager, port.device);
    if (reason.empty()) reason = Meaning(nErrorCode, manager.GetTargetProtocol(), port.device);
    // The error code goes both into the message text and into the CommandFailure itself.
    throw CommandFailure(reason + " (error code " + std::to_string(nErrorCode) + ")", nErrorCode);
}

}  // namespace

nlohmann::json PortJson(const PortChoice& port) {
    return {{"name", port.name}, {"device", port.device}, {"source", port.source}};
}

std::string ProtocolText(int nProtocol) {
    switch (nProtocol) {
    case 1: return "1 (serial line)";
    case 2: return "2 (length-framed)";
    case 3: return "3 (CAN)";
    // The marker value for an ECU the interface cannot serve reads as "none" with the 'E' answer,
    // so messages never show it as a number.
    case CProtocolDetector::UNSERVED_ECU: return "none (the interface answered 'E')";
    default: return "none";
    }
}

std::string Meaning(int nErrorCode, int nProtocol, const std::string& device) {
    // Codes 4 and 5 name paths read from the CPathInfo singleton, so the message shows the folder
    // and file it currently holds.
    const CPathInfo& paths = *CPathInfo::GetInstance();
    switch (nErrorCode) {
    case CLogicalManager::ERROR_NO_PROTOCOL:
        // The same error code reads three ways depending on the protocol: the unserved marker,
        // zero for nothing stored, or a protocol this build has no identification for.
        if (nProtocol == CProtocolDetector::UNSERVED_ECU)
            return "the interface answered 'E': it cannot serve the connected ECU";
        if (nProtocol == 0)
            return "no interface answered on " + device +
                   " and the host profile stores no protocol of an earlier start-up";
        return "no identification for protocol " + ProtocolText(nProtocol) + " in this build";
    case -1:
        return "the protocol inquiry on " + device + " failed";
    case 2:
        return "identification failed: the ECU behind the interface on " + device +
               " did not answer the identification request";
    case 3:
        return "not in the catalogue: no product of the product list has the ECU's identification codes";
    case 4:
        return "model folder missing: " + ToUtf8(paths.GetModelFolder()) + " (the product is not installed)";
    case 5:
        return "model definition missing: " + ToUtf8(paths.GetModelFile());
    case CLogicalManager::ERROR_UNSERVED_ECU:
        return "the interface answered 'E': it cannot serve the connected ECU";
    default:
        // Unknown codes still yield text, so a failure always carries some reason.
        return "error code " + std::to_string(nErrorCode);
    }
}

void StartDiagnosis(Session& session, const PortChoice& port) {
    // A session whose start-up still stands returns at once; this is what lets the steps of a
    // batch share one start-up.
    if (session.DiagnosisStarted()) return;
    CLogicalManager& manager = session.Manager();
    session.SetActivity("the start-up (protocol inquiry, identification, model)");
    // The stored protocol only shapes the notice's text; when it is zero the notice leaves out the
    // sentence about falling back to it.
    const int stored = manager.GetLastDeviceProtocol();
    int result;
    {
        // The notice lives only in this block, so its destructor stops and joins its thread as
        // soon as UpdateTargetProtocol returns, before any result is acted on or thrown.
        WaitNotice wait("the interface on " + port.device + ": protocol inquiry, then the ECU's identification" +
                        (stored ? "; without an answer the protocol " + std::to_string(stored) +
                                      " stored in the host profile is used"
                                : std::string()),
                        [log = session.DebugLogPath()] { return StartupProgress(log); });
        result = manager.UpdateTargetProtocol();
    }
    switch (result) {
    case CLogicalManager::STARTUP_OK:
        session.RememberPort();
        RequireLoadedModel(*manager.GetModelParameter(), CString(manager.GetParameterFileName()));
        // Marking the start-up as standing comes last, so if the model check throws, the next
        // command starts up again.
        session.SetDiagnosisStarted(true);
        return;
    case CLogicalManager::STARTUP_MODEL_NAME_UNKNOWN:
        throw CommandFailure("the catalogue sells this ECU as " + ToUtf8(manager.GetDeviceName()) +
                             " and the host profile's \"Model Name\" (section InputInfo) is none of them; store one "
                             "of them in " + session.ProfilePath());
    default:
        // ThrowStartupFailure never returns, so no case falls out of the switch.
        ThrowStartupFailure(manager, port);
    }
}

const PortChoice& StartDiagnosisOnPort(Session& session) {
    // The catalogue is loaded before the port is chosen, so its product list is checked before the
    // line is used.
    session.LoadCatalogue();
    const PortChoice& port = session.UsePort();
    StartDiagnosis(session, port);
    return port;
}
