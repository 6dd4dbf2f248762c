// The page kvtdiag serve shows at "/".
#pragma once

#include <string_view>

extern const std::string_view kServePage;
