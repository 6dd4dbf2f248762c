// An identification code of an ECU or a catalogue product (category, model, type, data
// version) as kvtdiag shows it, in tables and JSON documents alike: two upper-case
// hexadecimal digits, as the product list writes it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/Types.h"

// "40"; "**" for the catalogue's code that matches any.
std::string CodeText(DWORD code);
// CodeText, or null for the code that matches any.
nlohmann::json CodeJson(DWORD code);
