// kvtdiag ports: the serial ports of this machine a diagnostic interface may sit on:
// on-board UARTs (/dev/ttyS*, only those with a UART behind them), USB serial adapters
// (/dev/ttyUSB*, /dev/ttyACM*) and their stable names under /dev/serial/by-id. Nothing
// is opened, so listing never disturbs a line.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "Command.h"
#include "Output.h"

namespace fs = std::filesystem;

namespace {

struct PortEntry {
    std::string path;
    std::string kind;
    std::string device;   // where a by-id name leads
    std::string name;     // the port name the library maps to this device, if any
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
        PortEntry port{entry.path().string(), "", "", ""};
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
        byId.push_back({entry.path().string(), "by-id", resolveError ? "" : target.string(), ""});
    }
    std::sort(byId.begin(), byId.end(), [](const PortEntry& a, const PortEntry& b) { return a.path < b.path; });
    ports.insert(ports.end(), byId.begin(), byId.end());
    return ports;
}

int Run() {
    const std::vector<PortEntry> ports = ListPorts();
    if (JsonOutput()) {
        auto list = nlohmann::json::array();
        for (const PortEntry& p : ports)
            list.push_back({{"port", p.path}, {"kind", p.kind}, {"device", p.device.empty() ? nlohmann::json() : nlohmann::json(p.device)},
                            {"name", p.name.empty() ? nlohmann::json() : nlohmann::json(p.name)}});
        SetResult({{"ports", std::move(list)}});
    } else if (ports.empty()) {
        std::cout << "No serial ports found.\n";
    } else {
        Table table({"port", "kind", "device", "name"});
        for (const PortEntry& p : ports) table.AddRow({p.path, p.kind, p.device, p.name});
        table.Print(std::cout);
    }
    return kExitOk;
}

CommandRegistration reg("ports", "List the serial ports a diagnostic interface may be on",
                        {"kvtdiag ports", "kvtdiag --json ports"},
                        [](CLI::App&, GlobalOptions&) -> CommandRun { return Run; });

}  // namespace
