// The "C" locale, for reading and writing numbers whatever locale the process has set.
#pragma once

#include <locale.h>

#include "platform/Export.h"

KVTLL_EXPORT locale_t CLocale();
