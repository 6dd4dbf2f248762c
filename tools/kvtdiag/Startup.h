// The start-up of a diagnosis for the commands that talk to an ECU: the protocol inquiry,
// the identification, the catalogue, the paths and the model definition, as the host runs
// them, with a notice while they take long and, when they fail, the reason a technician
// can act on.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

class CLogicalManager;
class Session;
struct PortChoice;

// {"name", "device", "source"} of the port in use.
nlohmann::json PortJson(const PortChoice& port);
// "3 (CAN)", "none", ...
std::string ProtocolText(int nProtocol);
// What an error code left by the start-up means to a technician.
std::string Meaning(int nErrorCode, int nProtocol, const std::string& device);
// Runs the start-up on the session's port, unless the session's start-up stands (the
// commands of a batch share one); returns once the model is loaded, throws CommandFailure
// with the reason otherwise.
void StartDiagnosis(Session& session, const PortChoice& port);
// The opening of a command that works on the identified ECU: the catalogue (its product
// list is checked before the line is used), the port (Session::UsePort), then
// StartDiagnosis on it. Returns the port in use.
const PortChoice& StartDiagnosisOnPort(Session& session);
