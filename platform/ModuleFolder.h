// The installation folder: the library finds its installation (product list, CONF, model
// folders) beside the running executable, read from /proc/self/exe. A host whose
// executable lives elsewhere points the library at the installation either with
// SetModuleFolder(path) before the first library call, or with the environment variable
// KVTLL_HOME; SetModuleFolder wins over KVTLL_HOME, which wins over the executable's folder.
#pragma once

#include "platform/Export.h"
#include "platform/String.h"

KVTLL_EXPORT CString GetModuleFolder();              // without a trailing '/'
KVTLL_EXPORT void SetModuleFolder(const CString& path);  // empty: back to KVTLL_HOME / the executable
