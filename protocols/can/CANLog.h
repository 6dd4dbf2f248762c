// Text lines of the CAN handlers in the device debug log (through the current device).
#pragma once

namespace can {

void LogText(const char* pszText);

}  // namespace can
