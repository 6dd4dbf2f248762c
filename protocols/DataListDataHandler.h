// CDataListDataHandler: what the data-list pages (live data, simple diagnosis, initial
// settings) ask of a protocol's data-list handler. The page creates it, gives it its
// update callback and reads one table at a time through it.
#pragma once

#include "platform/Collections.h"
#include "protocols/HandlerProgress.h"

class CKVTDataGroup;
class CKVTDataList;
class CModelParameter;

class CDataListDataHandler : public CHandlerProgress {
public:
    // Which of the model's data lists a page serves.
    enum EKind { KIND_DATA_LIST, KIND_SIMPLE_DIAGNOSIS, KIND_INITIAL_SETTINGS };

    // The manager's model when none is given.
    explicit CDataListDataHandler(CModelParameter* pModel = nullptr);
    virtual ~CDataListDataHandler() = default;
    CDataListDataHandler(const CDataListDataHandler&) = delete;
    CDataListDataHandler& operator=(const CDataListDataHandler&) = delete;

    // The data list the handler serves (the model's live data list here).
    virtual CKVTDataList* GetDataList();
    // Reads the values of one table: values holds one CParameterItemValue* per row of the
    // table, in order; with bSelected set only rows whose read flag is 1 are read (the
    // others keep their values). 1 when every row was handled; 0 on failure.
    virtual int ReadTable(CKVTDataGroup* pTable, CPtrArray& values, int bSelected) { return 0; }
    // Resets the ECM: 1 when the ECU did. Here the protocol has none: 0 with error code
    // CSessionState::ERROR_NO_PROTOCOL.
    virtual int ResetECM();
    // Whether ResetECM has a request to send (the protocol and the model offer a reset).
    virtual bool HasECMReset() const { return false; }
    // The page starts a new refresh of its tables: values the handler kept from the
    // last one must be asked for again. Nothing here.
    virtual void BeginRefresh() {}
    // Initial settings: fetches what the table reads need before them; nothing here.
    virtual void ReadPages() {}
    // Steps ReadPages reports, for the host's progress bar.
    virtual int GetProgressRange() { return 0; }

    void SetUpdateCB(ProgressCallback pfn, void* pContext) { SetProgressCallback(pfn, pContext); }
    CModelParameter* GetModelParameter() const { return m_pModel; }

protected:
    CModelParameter* m_pModel;   // not a counted reference
};
