// kvtdiag ports: the serial ports of this machine a diagnostic interface may sit on:
// on-board UARTs (/dev/ttyS*, only those with a UART behind them), USB serial adapters
// (/dev/ttyUSB*, /dev/ttyACM*) and their stable names under /dev/serial/by-id. Nothing
// is opened, so listing never disturbs a line.
// kvtdiag ports --probe: asks the interface on each port, one at a time, which protocol
// it serves (core/PortProbe.h), to find the port the interface is on. A port another
// program holds is reported in use and not written to.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "Command.h"
#include "Output.h"
#include "PortCheck.h"
#include "Session.h"
#include "Startup.h"
#include "core/PortProbe.h"
#include "platform/SerialPort.h"

namespace fs = std::filesystem;

namespace {

struct PortEntry {
    std::string path;
    std::string kind;
    std::string device;   // where a by-id name leads
    std::string name;     // the port name the library maps to this device, if any
    nlohmann::json probe;  // with --probe: what the port answered
};

struct PortsOptions {
    bool probe = false;
    std::vector<std::string> given;   // the ports to list instead of the machine's
};

// "ttyS10" after "ttyS2".
bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            const std::string na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

// An on-board port without a UART reports type 0; ports sysfs does not describe are kept.
bool HasUart(const std::string& name) {
    std::ifstream type("/sys/class/tty/" + name + "/type");
    int value = -1;
    return !(type >> value) || value != 0;
}

std::vector<PortEntry> ListPorts() {
    std::vector<PortEntry> ports;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        PortEntry port{entry.path().string(), "", "", "", nullptr};
        if (name.rfind("ttyS", 0) == 0 && name.size() > 4 && std::isdigit(static_cast<unsigned char>(name[4]))) {
            if (!HasUart(name)) continue;
            port.kind = "on-board";
            port.name = "COM" + std::to_string(std::stoi(name.substr(4)) + 1);
        } else if (name.rfind("ttyUSB", 0) == 0) {
            port.kind = "usb-serial";
        } else if (name.rfind("ttyACM", 0) == 0) {
            port.kind = "usb-acm";
        } else {
            continue;
        }
        ports.push_back(port);
    }
    std::sort(ports.begin(), ports.end(), [](const PortEntry& a, const PortEntry& b) { return NaturalLess(a.path, b.path); });

    std::vector<PortEntry> byId;
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev/serial/by-id", ec)) {
        std::error_code resolveError;
        const fs::path target = fs::canonical(entry.path(), resolveError);
        byId.push_back({entry.path().string(), "by-id", resolveError ? "" : target.string(), "", nullptr});
    }
    std::sort(byId.begin(), byId.end(), [](const PortEntry& a, const PortEntry& b) { return a.path < b.path; });
    ports.insert(ports.end(), byId.begin(), byId.end());
    return ports;
}

// A port named on the command line (a link such as kvt-ecusim --link makes, any device).
PortEntry GivenPort(const std::string& path) {
    std::error_code resolveError;
    const fs::path target = fs::canonical(path, resolveError);
    return {path, "given", resolveError || target == path ? "" : target.string(), "", nullptr};
}

// The answer of the interface on the port, or why it was not asked.
nlohmann::json Probe(const PortEntry& port) {
    const SPortProbe probe = ProbePort(CString::FromUtf8(port.path));
    if (probe.dwOpenError == SERIAL_ERROR_IN_USE) return {{"state", "in use"}, {"protocol", nullptr}};
    if (probe.dwOpenError != 0) {
        const std::string problem = PortOpenProblem({port.path, port.path, "ports --probe"});
        return {{"state", "cannot open"}, {"protocol", nullptr}, {"reason", problem}};
    }
    if (probe.answerCode == 0) return {{"state", "no answer"}, {"protocol", nullptr}};
    // The code as a letter, or in hex when it is none (the document stays UTF-8).
    char code[8];
    std::snprintf(code, sizeof code, std::isprint(probe.answerCode) ? "%c" : "0x%02X", probe.answerCode);
    const bool known = probe.nProtocol != CProtocolDetector::NO_ANSWER;
    return {{"state", "answered"},
            {"answer", code},
            {"protocol", probe.nProtocol > 0 ? nlohmann::json(probe.nProtocol) : nlohmann::json()},
            {"text", known ? ProtocolText(probe.nProtocol) : "none (the interface answered " + std::string(code) + ")"}};
}

// A by-id name leads to a port listed too: that port is asked once, under its own name.
bool AskedUnderAnotherName(const PortEntry& port, const std::vector<PortEntry>& ports) {
    if (port.device.empty()) return false;
    for (const PortEntry& other : ports)
        if (&other != &port && other.path == port.device) return true;
    return false;
}

std::string ProbeText(const PortEntry& port) {
    if (port.probe.is_null()) return "as " + port.device;
    const std::string state = port.probe["state"];
    if (state == "answered") return "protocol " + port.probe["text"].get<std::string>();
    if (state == "cannot open") return port.probe["reason"];
    return state;
}

int Run(const PortsOptions& options, const GlobalOptions& global) {
    std::vector<PortEntry> ports;
    if (options.given.empty()) ports = ListPorts();
    for (const std::string& path : options.given) ports.push_back(GivenPort(path));
    if (options.probe) {
        Session session(global);
        for (PortEntry& port : ports)
            if (!AskedUnderAnotherName(port, ports)) port.probe = Probe(port);
    }
    if (JsonOutput()) {
        auto list = nlohmann::json::array();
        for (const PortEntry& p : ports) {
            nlohmann::json entry = {{"port", p.path}, {"kind", p.kind},
                                    {"device", p.device.empty() ? nlohmann::json() : nlohmann::json(p.device)},
                                    {"name", p.name.empty() ? nlohmann::json() : nlohmann::json(p.name)}};
            if (options.probe) entry["probe"] = p.probe;
            list.push_back(std::move(entry));
        }
        SetResult({{"ports", std::move(list)}});
    } else if (ports.empty()) {
        std::cout << "No serial ports found.\n";
    } else {
        std::vector<std::string> headers = {"port", "kind", "device", "name"};
        if (options.probe) headers.push_back("probe");
        Table table(headers);
        for (const PortEntry& p : ports) {
            std::vector<std::string> row = {p.path, p.kind, p.device, p.name};
            if (options.probe) row.push_back(ProbeText(p));
            table.AddRow(row);
        }
        table.Print(std::cout);
    }
    return kExitOk;
}

CommandRegistration portsCommand("ports", "List the serial ports a diagnostic interface may be on, and ask which answers",
                        {"kvtdiag ports", "kvtdiag --json ports", {"kvtdiag ports --probe /dev/ttyUSB0", "LF400"}},
                        [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
                            auto options = std::make_shared<PortsOptions>();
                            cmd.add_flag("--probe", options->probe,
                                         "Send the protocol inquiry on each port, one at a time (about a second "
                                         "each); a port another program holds is not touched");
                            cmd.add_option("PORT", options->given,
                                           "Only these ports (any device path or link), instead of the machine's");
                            return [options, &global] { return Run(*options, global); };
                        });

}  // namespace
