// A text in double quotes, as the import's messages name files, titles and values.
#pragma once

#include "platform/String.h"

inline CString Quoted(const CString& text) { return u"\"" + text + u"\""; }
