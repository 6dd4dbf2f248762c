// The serial port of the diagnostic interface: which one a command uses, and whether it
// can be opened, checked before anything is sent so that a failure names its real cause.
//
// The port comes from --port, else the environment variable KVTDIAG_PORT, else the entry
// "Port" of section "DeviceInfo" in the host profile; there is no silent default. Any
// device path works (/dev/ttyUSB0, /dev/serial/by-id/..., the pseudo-terminal kvt-ecusim
// prints); bare names map as the library's serial port documents (COM1 is /dev/ttyS0).
#pragma once

#include <string>

#include "Command.h"

class IHostProfile;

struct PortChoice {
    std::string name;     // as given
    std::string device;   // the device path it stands for
    std::string source;   // "--port", "KVTDIAG_PORT" or "host profile <file>"
};

// The chosen port; throws CommandFailure (exit 2) when none is given, or an empty one.
PortChoice ChoosePort(const GlobalOptions& global, IHostProfile& profile, const std::string& profilePath);

// Empty when the port opens; otherwise what stands in the way, for a technician: no such
// device, not a terminal, in use, permission denied (with the owning group).
std::string PortOpenProblem(const PortChoice& port);

// Empty while the port's device is there; otherwise that the interface went away during
// what was under way ("the start-up"): unplugged, or the program serving a pseudo-terminal
// ended. A failure on a port that went away is explained by it, whatever the library saw.
std::string InterfaceGone(const PortChoice& port, const std::string& during);
