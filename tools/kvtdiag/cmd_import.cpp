// kvtdiag import: converts a legacy result file (docs/legacy-result-files.md) into logs of
// this library in the device's Temp log folder, which `kvtdiag log show` then reads.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "Command.h"
#include "Output.h"
#include "ProductName.h"
#include "Session.h"
#include "files/LGFManager.h"

namespace {

struct ImportOptions {
    std::string file;
    std::string device;
};

std::string Joined(const CStringArray& names) {
    std::string text;
    for (const CString& name : names) text += (text.empty() ? "" : ", ") + name.ToUtf8();
    return text;
}

nlohmann::json JsonList(const CStringArray& names) {
    nlohmann::json list = nlohmann::json::array();
    for (const CString& name : names) list.push_back(ToUtf8(name));
    return list;
}

// The file is resolved to an absolute path, its devices are listed, and it fails with the
// manager's error when none are found. A file with several devices needs --device, otherwise it is
// a usage error. That device is then selected and Open converts the file, and the new logs are
// reported as JSON or text.
int Import(const ImportOptions& options, const GlobalOptions& global) {
    Session session(global);   // the installation the logs go into
    // Made absolute so the path in messages and in the JSON result names the same file whatever
    // the working directory.
    const std::string file = std::filesystem::absolute(options.file).string();
    const CString path = CString::FromUtf8(file);
    CLGFManager manager;
    CStringArray devices;
    manager.GetDeviceList(path, devices);
    // An empty device list is treated as an unreadable file; GetError gives the reason.
    if (devices.IsEmpty()) return Fail("cannot import " + file + ": " + ToUtf8(manager.GetError()));

    // With exactly one device it is the default. With several and no --device the command stops
    // with kExitUsage and names the choices, e.g. "holds results of LF400, CN600".
    if (options.device.empty() && devices.GetSize() > 1)
        return Fail(file + " holds results of " + Joined(devices) + ": choose one with --device", std::nullopt,
                    kExitUsage);
    CString device = devices[0];
    if (!options.device.empty()) {
        // The argument is first resolved to a product-list name, then matched against the file's
        // devices without regard to case.
        const CString product = CString::FromUtf8(FindListedProduct(session, options.device).name);
        const auto held = std::find_if(devices.begin(), devices.end(),
                                       [&](const CString& name) { return name.EqualsNoCase(product); });
        if (held == devices.end())
            return Fail("\"" + options.device + "\" is not a device of " + file + " (it holds " + Joined(devices) + ")",
                        std::nullopt, kExitUsage);
        // The file's own spelling of the device is kept, so the name passed on and reported is the
        // one the file holds.
        device = *held;
    }

    // Must come before Open, which converts only the selected device's results.
    manager.SetSelectedDevice(device);
    CStringArray logs;
    const int converted = manager.Open(path, logs);
    // Warnings are printed before the result is checked, so they still appear when the conversion
    // fails.
    for (const CString& warning : manager.GetWarnings()) Warn(ToUtf8(warning));
    if (!converted) return Fail("cannot import " + file + ": " + ToUtf8(manager.GetError()));
    if (JsonOutput()) {
        SetResult({{"file", file}, {"devices", JsonList(devices)}, {"device", ToUtf8(device)}, {"logs", JsonList(logs)}});
    } else {
        std::cout << "Devices in the file: " << Joined(devices) << "\nImported for " << ToUtf8(device) << ":\n";
        for (const CString& log : logs) std::cout << "  " << ToUtf8(log) << '\n';
    }
    return kExitOk;
}

// The options live in a shared_ptr because CLI11 writes into them at parse time and the returned
// run lambda reads them after the setup lambda has returned.
CommandRegistration importCommand(
    "import", "Convert a legacy result file into logs (shown with `kvtdiag log show`)",
    {"kvtdiag import legacy/DTC_LF400.csv --device LF400", "kvtdiag import legacy/SnapShot_LF400.csv --install /opt/kvtll"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<ImportOptions>();
        cmd.add_option("FILE", options->file, "The legacy result file")->required();
        TakesProduct(cmd.add_option("--device", options->device,
                                    "The device to import for, a product of the product list (default: the file's only "
                                    "device)"));
        return [options, &global] { return Import(*options, global); };
    });

}  // namespace
