/*
 * Writes each debug text to standard error as UTF-8, flushed per call.
 */
#include "platform/DebugOutput.h"

#include <cstdio>

void OutputDebugStringW(const CString& strText) {
    const std::string text = strText.ToUtf8();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
