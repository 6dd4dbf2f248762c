#include "sim/CanEcu.h"
#include "sim/Ecu.h"
#include "sim/EqvEngine.h"
#include "sim/LengthFramedEcu.h"
#include "sim/ScriptedEcu.h"
#include "sim/SerialLineEcu.h"

namespace ecusim {

// Each protocol family's ECU is chosen here by the scenario's interface code.
std::unique_ptr<Ecu> CreateEcu(const Scenario& scenario) {
    if (scenario.protocolCode == 'C') return std::make_unique<CanEcu>(scenario);
    if (scenario.protocolCode == 'S') return std::make_unique<SerialLineEcu>(scenario);
    if (scenario.protocolCode == 'K') return std::make_unique<LengthFramedEcu>(scenario);
    if (scenario.protocolCode == 'Q') return std::make_unique<EqvEngine>(scenario);
    return std::make_unique<ScriptedEcu>(scenario, FramingFor(scenario.protocolCode));
}

}  // namespace ecusim
