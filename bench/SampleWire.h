// The sample ECUs of the simulator and what their wire allows a data-list refresh:
//   serial line (SL200): one transmission per 100 ms, times the requests a refresh makes;
//   length-framed (LF400): requests 30 ms apart, times the requests a refresh makes;
//   CAN (CN600): nothing is asked; the ECU broadcasts its values every 50 ms.
#pragma once

namespace benchwire {

struct SProduct {
    const char* product;
    const char* scenario;
    double gapMs;      // least time per request; 0: the values are broadcast
    double periodMs;   // broadcast period
};

inline constexpr SProduct kProducts[] = {
    {"CN600", "default.scenario", 0.0, 50.0},
    {"SL200", "sl200.scenario", 100.0, 0.0},
    {"LF400", "lf400.scenario", 30.0, 0.0},
};

}  // namespace benchwire
