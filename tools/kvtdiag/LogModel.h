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

// A page reads with a log's model while this lives, then with the session's model again,
// so that the next command of a batch works on the ECU with the model of its start-up.
template <typename Page>
class LogModelUse {
public:
    LogModelUse(Page& page, CModelParameter* pModel) : m_page(page) { m_page.SetModelParameter(pModel); }
    ~LogModelUse() { m_page.SetModelParameter(nullptr); }
    LogModelUse(const LogModelUse&) = delete;
    LogModelUse& operator=(const LogModelUse&) = delete;

private:
    Page& m_page;
};
