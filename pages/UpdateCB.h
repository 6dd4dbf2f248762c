// SUpdateCB: a progress callback and its context, as a page hands them to a data handler
// that reports while it works (initial settings, rewrite, maintenance schedule).
#pragma once

#include "pages/PageProgress.h"

struct SUpdateCB {
    CPageProgress::Callback m_pfnCallback = nullptr;
    void* m_pContext = nullptr;
};
