/*
 * Formats an identification code as two upper-case hex digits, showing the catalogue's match-any
 * code as "**" in text and as null in JSON.
 */
#include "IdentificationCode.h"

#include <cstdio>

#include "catalogue/DeviceInfo.h"

std::string CodeText(DWORD code) {
    if (code == CDeviceInfo::ANY_CODE) return "**";
    char text[16];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(code));
    return text;
}

nlohmann::json CodeJson(DWORD code) {
    return code == CDeviceInfo::ANY_CODE ? nlohmann::json() : nlohmann::json(CodeText(code));
}
