// --port PATH: the serial port of the diagnostic interface, for every kvtdiag command
// that talks to an ECU. Any device path works (/dev/ttyUSB0, /dev/serial/by-id/...,
// a pseudo-terminal such as the one kvt-ecusim prints); bare names map as the library's
// serial port documents (COM1 is /dev/ttyS0). Without the option the environment
// variable KVTDIAG_PORT is used, and without that the library's default port.
//
//   auto port = std::make_shared<std::string>();
//   AddPortOption(cmd, *port);
//   return [port] { ApplyPortOption(*port); ...talk to the ECU... };
#pragma once

#include <string>

#include <CLI/CLI.hpp>

CLI::Option* AddPortOption(CLI::App& cmd, std::string& port);

// Hands the chosen port to the device manager (nothing when none was chosen).
void ApplyPortOption(const std::string& port);
