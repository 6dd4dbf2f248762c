// kvt-ecusim: a simulated diagnostic interface with an ECU behind it, on a pseudo-terminal
// (or a given terminal device). The first line of output is the device a client opens,
// the second "ready" once requests are served; each later line reports an event:
//   state <file>                the ECU's state was written to the --state file
//   unplugged                   the interface went away (an unplug fault)
//   plugged <device>            it came back as this device, the ECU's state kept
// SIGINT or SIGTERM ends it cleanly (the state file is written last); SIGUSR1 writes the
// state file.
//
//   kvt-ecusim                         the default scenario of the sample installation
//   kvt-ecusim my.scenario             another scenario
//   kvt-ecusim --tty /dev/ttyUSB1      serve a real line instead of a pseudo-terminal
//   kvt-ecusim --link /tmp/ecu         a symbolic link that names the device while it is
//                                      plugged in, the same name each time it comes back
//   kvt-ecusim --state ecu.json        the ECU's state as JSON, name -> value
//   kvt-ecusim --request-log req.log   every request as a line of JSON: its time, the
//                                      fault applied and what it changed in the ECU
//   kvt-ecusim --replay DeviceDebug.log
//                                      the interface and ECU of a debug log, as logged
//                                      (replay/ReplayEcu.h); each request the log has no
//                                      answer for goes to stderr
#include <signal.h>

#include <atomic>
#include <iostream>

#include <CLI/CLI.hpp>

#include "replay/ReplayEcu.h"
#include "sim/Bytes.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

namespace {

std::atomic<bool> g_stop{false};
std::atomic<ecusim::Simulator*> g_simulator{nullptr};

void RequestStop(int) { g_stop = true; }

void RequestState(int) {
    if (ecusim::Simulator* simulator = g_simulator) simulator->WriteStateSoon();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kvt-ecusim - simulated diagnostic interface and ECU", "kvt-ecusim"};
    std::string scenarioPath = ECUSIM_DEFAULT_SCENARIO;
    std::string tty;
    unsigned baud = 38400;
    std::string protocol;
    std::string stateFile;
    std::string requestLog;
    std::string linkPath;
    std::string replayPath;
    CLI::Option* scenarioOption = app.add_option("SCENARIO", scenarioPath, "Scenario file")->capture_default_str();
    CLI::Option* ttyOption = app.add_option("--tty", tty, "Serve this terminal device instead of a new pseudo-terminal");
    app.add_option("--link", linkPath, "Name the pseudo-terminal by a symbolic link here while it is plugged in")
        ->excludes(ttyOption);
    app.add_option("--baud", baud, "Line rate with --tty")->capture_default_str();
    CLI::Option* protocolOption =
        app.add_option("--protocol", protocol, "Override the scenario's inquiry answer (S, K, C, Q or E)")
            ->check(CLI::IsMember({"S", "K", "C", "Q", "E"}));
    app.add_option("--replay", replayPath,
                   "Play the interface and ECU of this DeviceDebug.log: each request gets the answers logged for it")
        ->excludes(scenarioOption)
        ->excludes(protocolOption);
    app.add_option("--state", stateFile, "Write the ECU's state to this file on SIGUSR1 and at the end");
    app.add_option("--request-log", requestLog, "Write every request received to this file");
    CLI11_PARSE(app, argc, argv);

    try {
        ecusim::Scenario scenario;
        std::unique_ptr<ecusim::Ecu> ecu;
        if (replayPath.empty()) {
            scenario = ecusim::LoadScenario(scenarioPath);
            if (!protocol.empty()) scenario.protocolCode = protocol[0];
            ecu = ecusim::CreateEcu(scenario);
        } else {
            ecusim::ReplayScript script = ecusim::ReadReplayScript(replayPath);
            scenario.name = "replay of " + replayPath;
            scenario.protocolCode = script.protocolCode;
            ecu = std::make_unique<ecusim::ReplayEcu>(std::move(script), [](const ecusim::Bytes& request) {
                std::cerr << "kvt-ecusim: no answer in the log to " << ecusim::ToHex(request) << std::endl;
            });
        }
        std::unique_ptr<ecusim::Link> link;
        if (!tty.empty())
            link = std::make_unique<ecusim::TtyLink>(tty, baud);
        else
            link = std::make_unique<ecusim::PtyLink>(linkPath);
        ecusim::Simulator simulator(scenario, std::move(ecu), std::move(link));
        simulator.SetReportHandler([](const std::string& line) { std::cout << line << std::endl; });
        if (!requestLog.empty()) simulator.SetRequestLogFile(requestLog);
        if (!stateFile.empty()) simulator.SetStateFile(stateFile);
        g_simulator = &simulator;

        struct sigaction action{};
        action.sa_handler = RequestStop;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        action.sa_handler = RequestState;
        sigaction(SIGUSR1, &action, nullptr);
        signal(SIGPIPE, SIG_IGN);

        std::cout << simulator.DevicePath() << '\n'
                  << "ready (scenario \"" << scenario.name << "\", protocol "
                  << (scenario.protocolCode ? std::string(1, scenario.protocolCode) : "not answered") << ")"
                  << std::endl;
        simulator.Run(g_stop);
        signal(SIGUSR1, SIG_IGN);
        g_simulator = nullptr;
    } catch (const std::exception& e) {
        std::cerr << "kvt-ecusim: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
