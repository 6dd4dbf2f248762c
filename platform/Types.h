// Fixed-width names of the platform types that the exported interface uses.
#pragma once

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;   // 32 bits, as on the platform the formats were written for
using UINT = unsigned int;

// Opaque iteration cursor of the map collections; null ends an iteration.
using POSITION = void*;

constexpr DWORD INFINITE_WAIT = 0xFFFFFFFF;
