// A DeviceDebug.log replayed by the ECU simulator comes from the field: any text must be
// read or refused with its line, and whatever was read must replay any byte stream
// without fault.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "replay/DebugLog.h"
#include "replay/ReplayEcu.h"
#include "replay/ReplayScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        ecusim::ReplayEcu ecu(ecusim::BuildReplayScript(ecusim::ParseDebugLog(in)), nullptr);
        ecusim::Bytes input(data, data + size);
        while (!input.empty()) {
            const int length = ecu.FrameLength(input);
            if (length == 0) break;
            const size_t taken = length > 0 ? static_cast<size_t>(length) : 1;
            if (taken > input.size()) __builtin_trap();
            if (length > 0) ecu.Answer(ecusim::Bytes(input.begin(), input.begin() + static_cast<long>(taken)));
            input.erase(input.begin(), input.begin() + static_cast<long>(taken));
        }
        ecu.Broadcasts(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    } catch (const ecusim::DebugLogError&) {
    }
    return 0;
}
