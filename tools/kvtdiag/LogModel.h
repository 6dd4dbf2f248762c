// The model a log is read back with: the model definition of the log's product in the
// installation, loaded offline.
#pragma once

#include <string>

#include "model/ModelParameter.h"
#include "platform/String.h"
#include "utillib/ClassRef.h"

class Session;

// Throws CommandFailure when the product list has no such product or its model cannot be
// read; modelFile gets the model definition's path.
CClassRef<CModelParameter> LoadLogModel(Session& session, const std::string& product, CString& modelFile);
