// The key handle of the settings store and its two roots: the exported helpers that read a
// setting take them. The store's functions are the library's own (platform/Registry.h).
#pragma once

#include <cstdint>

struct HKEY__;
using HKEY = HKEY__*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
