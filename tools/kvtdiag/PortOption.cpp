/*
 * Registers --port with KVTDIAG_PORT as CLI11's environment fallback and passes a non-empty choice
 * to the device manager's singleton.
 */
#include "PortOption.h"

#include "comm/DeviceManager.h"

CLI::Option* AddPortOption(CLI::App& cmd, std::string& port) {
    return cmd.add_option("--port", port, "Serial port of the diagnostic interface (device path or name)")
        ->envname("KVTDIAG_PORT");
}

void ApplyPortOption(const std::string& port) {
    if (!port.empty()) CDeviceManager::GetInstance()->SetPortNo(CString::FromUtf8(port));
}
