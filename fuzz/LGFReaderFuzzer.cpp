// Arbitrary bytes as a legacy result file: listing its devices and converting it must
// never crash or hang, every device name must be a single file-name component, and every
// log written must lie directly in the selected device's Temp log folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "env/PathInfo.h"
#include "files/LGFManager.h"
#include "platform/FileSystem.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const std::filesystem::path& Installation() {
    static const std::filesystem::path folder = [] {
        char name[] = "/tmp/kvtll_fuzz_lgf_XXXXXX";
        if (!::mkdtemp(name)) std::abort();
        SetModuleFolder(CString(std::string(name)));
        return std::filesystem::path(name);
    }();
    return folder;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& base = Installation();
    const std::string input = (base / "input.csv").string();
    WriteFile(input, data, size);

    CLGFManager manager;
    CStringArray devices;
    manager.GetDeviceList(CString(input), devices);
    for (const CString& device : devices) {
        Check(!device.IsEmpty() && device.Find(u'/') < 0 && device != u"." && device != u"..");
        Check(SafeFileNameComponent(device) == device);
    }

    manager.SetSelectedDevice(devices.IsEmpty() ? CString(u"LF400") : devices[0]);
    CStringArray logs;
    const int result = manager.Open(CString(input), logs);
    Check(result == (logs.GetSize() == 1 ? 1 : 0));
    const std::filesystem::path folder = base / "CONF" / manager.GetSelectedDevice().ToUtf8() / "Log" / "Temp";
    for (const CString& log : logs) {
        const std::filesystem::path path(log.ToUtf8());
        Check(path.parent_path() == folder && std::filesystem::is_regular_file(path));
        std::filesystem::remove(path);
    }
    return 0;
}
