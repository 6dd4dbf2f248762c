/*
 * Chooses the diagnostic interface's serial port and says, in words a technician can act on, why
 * it cannot be used. ChoosePort picks the name by precedence and maps it to a device path with
 * CSerialPort::DevicePath. PortOpenProblem stats that path and tries an open. InterfaceGone later
 * tells whether the device vanished mid-run. Messages show the given name beside the device when
 * they differ, and most add the hint to list ports.
 */
#include "PortCheck.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Output.h"
#include "platform/HostProfile.h"
#include "platform/SerialPort.h"

namespace {

const char* const kListHint = "; `kvtdiag ports` lists the serial ports of this machine";

// "COM1" mapped to "/dev/ttyS0" reads "/dev/ttyS0 (COM1)"; a path given as is appears once.
std::string Named(const PortChoice& port) {
    return port.name == port.device ? port.device : port.device + " (" + port.name + ")";
}

// Falls back to the numeric gid when the group database has no name for it.
std::string GroupOf(const struct stat& st) {
    if (const group* g = getgrgid(st.st_gid)) return g->gr_name;
    return std::to_string(st.st_gid);
}

// The group advice is added only when stat succeeds; otherwise the message stays bare.
std::string PermissionProblem(const PortChoice& port) {
    struct stat st{};
    std::string text = "permission denied on " + Named(port);
    if (stat(port.device.c_str(), &st) == 0) {
        const std::string group = GroupOf(st);
        text += ": the device belongs to group '" + group + "'; add your user to it (sudo usermod -aG " + group +
                " $USER) and log in again";
    }
    return text;
}

}  // namespace

// Each branch records its source so later messages can point at it. The profile branch throws its
// own fuller message on an empty entry; the empty check after the branches covers --port given
// empty and KVTDIAG_PORT set but empty.
PortChoice ChoosePort(const GlobalOptions& global, IHostProfile& profile, const std::string& profilePath) {
    PortChoice port;
    if (global.portGiven) {
        port = {global.port, "", "--port"};
    } else if (const char* env = std::getenv("KVTDIAG_PORT"); env) {
        port = {env, "", "KVTDIAG_PORT"};
    } else {
        port = {profile.GetProfileString(u"DeviceInfo", u"Port").ToUtf8(), "", "host profile " + profilePath};
        if (port.name.empty())
            throw CommandFailure("no port given: name the diagnostic interface's serial port with --port DEVICE "
                                 "(or KVTDIAG_PORT); `kvtdiag ports` lists the serial ports of this machine",
                                 std::nullopt, kExitUsage);
    }
    if (port.name.empty()) throw CommandFailure("the port given by " + port.source + " is empty", std::nullopt, kExitUsage);
    // An empty result from DevicePath means the name maps to no serial device; the usage exit code
    // marks that as a command-line problem.
    port.device = CSerialPort::DevicePath(CString::FromUtf8(port.name)).ToUtf8();
    if (port.device.empty())
        throw CommandFailure("'" + port.name + "' (from " + port.source + ") names no serial device: give a path such "
                             "as /dev/ttyUSB0 or a name such as COM1",
                             std::nullopt, kExitUsage);
    return port;
}

// stat tells a missing path, a folder and a non-device file apart before any open is tried. EACCES
// from stat means a folder on the path denied search.
std::string PortOpenProblem(const PortChoice& port) {
    struct stat st{};
    if (stat(port.device.c_str(), &st) != 0) {
        if (errno == EACCES) return PermissionProblem(port);
        return "no such device: " + Named(port) + " (" + std::strerror(errno) + ")" + kListHint;
    }
    if (S_ISDIR(st.st_mode)) return "not a terminal: " + Named(port) + " is a folder" + kListHint;
    if (!S_ISCHR(st.st_mode)) return "not a terminal: " + Named(port) + " is a file, not a serial device" + kListHint;

    if (CSerialPort::Open(CString::FromUtf8(port.device))) return std::string();   // closed again at once
    // Each library error maps to one cause; any other code is reported as its number.
    switch (CSerialPort::GetLastError()) {
    case SERIAL_ERROR_NOT_FOUND:
        return "no such device: " + Named(port) + kListHint;
    case SERIAL_ERROR_PORT_GONE:   // what an open reports when access is denied
        return PermissionProblem(port);
    case SERIAL_ERROR_NOT_A_PORT:
        return "not a terminal: " + Named(port) + " is a device but not a serial port" + kListHint;
    case SERIAL_ERROR_IN_USE:
        return "in use: another program (another kvtdiag, a terminal program, a modem manager) holds " + Named(port);
    default:
        return "cannot open " + Named(port) + ": the device failed (error " +
               std::to_string(CSerialPort::GetLastError()) + ")";
    }
}

// Only existence is checked: any successful stat counts as present, whatever the file's type.
std::string InterfaceGone(const PortChoice& port, const std::string& during) {
    struct stat st{};
    if (stat(port.device.c_str(), &st) == 0) return {};
    return "the interface went away: " + port.device + " disappeared during " + during +
           " (unplugged, or the program serving it ended)";
}
