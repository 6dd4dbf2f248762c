// Scenario files of the ECU simulator come from users: any text must be read or refused
// with an error, and whatever was read must frame any byte stream without fault.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "sim/Scenario.h"
#include "sim/ScriptedEcu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const ecusim::Scenario scenario = ecusim::ParseScenario(text);
        ecusim::ScriptedEcu ecu(scenario, ecusim::FramingFor(scenario.protocolCode));
        ecusim::Bytes input(data, data + size);
        while (!input.empty()) {
            const int length = ecu.FrameLength(input);
            if (length == 0) break;
            const size_t taken = length > 0 ? static_cast<size_t>(length) : 1;
            if (taken > input.size()) __builtin_trap();
            const ecusim::Bytes request(input.begin(), input.begin() + static_cast<long>(taken));
            if (length > 0) {
                ecu.Answer(request);
                ecu.Refusal(request);
            }
            input.erase(input.begin(), input.begin() + static_cast<long>(taken));
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
