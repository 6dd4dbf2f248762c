// CInitialSettingsPageLogic: the initial-settings page. The handler first fetches what the
// ECU's initial-setting tables need (BeginInitSettingRead, reporting through the update
// callback), then the host reads the tables as on the data-list page ("INITIAL SETTING"
// log).
#pragma once

#include "pages/DataListPageLogic.h"
#include "pages/UpdateCB.h"
#include "platform/Export.h"

class KVTLL_EXPORT CInitialSettingsPageLogic : public CDataListPageLogic {
public:
    // Hands callback and context to the page's handler (kept for handlers made later).
    void SetUpdateCB(SUpdateCB* pCallback);
    // Lets the handler fetch the initial settings; it reports through the update callback.
    // Error code ERROR_NO_PROTOCOL where the protocol has no initial-settings handler.
    void BeginInitSettingRead();
    // The handler's number of progress steps, for the host's progress bar (0 without one).
    int GetProgressRange();

protected:
    CDataListDataHandler* CreateDataHandler() const override;
    CDataListDataHandler* GetDataListHandler() override;
    int GetKind() const override;

private:
    SUpdateCB m_updateCB;
};
