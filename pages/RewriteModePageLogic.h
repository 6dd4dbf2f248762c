// The rewrite-mode page (CRewriteModePageLogic: ECU settings of the model's "RewriteMode"
// section and the dealer's name and number in the settings store) and the
// maintenance-schedule page (CMaintenanceScheduleModePageLogic: the model's
// "MaintananceScheduleList" section). Both build a table of values from their section,
// read the current values into it, let the host change them, and write the table back
// entry by entry, each read back before it counts as confirmed.
//
// Progress codes, results and the checks before anything is sent: see
// protocols/RewriteModeDataHandler.h. A protocol without a handler for the pages reads and
// writes nothing: error code CSessionState::ERROR_NO_PROTOCOL, then the end code (2 with
// 0 for a read, 6 with 2 for a write).
//
// Every write with entries to write is logged (pages/RewriteModeLog.h) under the page's log
// name in the device-configuration log folder, whatever its outcome; the "Before" of each
// entry is its text as the page last read it.
//
// Threads: every operation runs on the host's thread; only the cancel flag may be set
// from another thread while a write runs (it is read after each entry).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/RegistryKey.h"
#include "platform/String.h"
#include "values/RewriteParameterItemValue.h"

class CRewriteModeDataHandler;
class CRewriteModeLog;
class CRewriteParameterList;
class CRewriteReadTexts;
struct SUpdateCB;

// What the two pages share.
class KVTLL_EXPORT CRewritePageBase {
public:
    virtual ~CRewritePageBase();
    CRewritePageBase(const CRewritePageBase&) = delete;
    CRewritePageBase& operator=(const CRewritePageBase&) = delete;

    // The protocol's handler (owned by the caller), or null when the protocol has none.
    CRewriteModeDataHandler* CreateDataHandler() const;

    void SetCancelWriteOperationFlag(int bCancel) { m_bCancel.store(bCancel); }
    int GetCancelWriteOperationFlag() const { return m_bCancel.load(); }

    // A log name of the device-configuration log folder (kind "REWRITE_MODE"); empty while
    // the installation's paths are not set up.
    void GetLogFileName(CString& strFileName) const;

    // Why the last write sent nothing (the entry and the reason); empty when it went ahead.
    const CString& GetWriteRejection() const { return m_strRejection; }
    // The log name of the last write; empty when it had nothing to write.
    const CString& GetLastLogFile() const { return m_strLastLogFile; }
    // 1 when the last write's log could not be created (no log folder, or no free name).
    int GetLogFailed() const { return m_bLogFailed; }
    // What the last write did with each entry it reached, in table order: its result, what
    // the ECU holds as last read back, and whether a value left half written was put back.
    const std::vector<SRewriteOutcome>& GetLastOutcomes() const { return m_lastOutcomes; }

protected:
    CRewritePageBase();

    // 1 when every value could be read; 0 when the ECU stopped answering or the protocol
    // has no handler.
    int Read(CRewriteTable* pTable, const SUpdateCB* pUpdate);
    // The combined result (1 only when everything was written and read back).
    int Write(CRewriteTable* pTable, const SUpdateCB* pUpdate);
    // Appends one value of class Value per entry of the section, in model order.
    template <typename Value>
    static void AddSection(CRewriteTable& table, CRewriteParameterList* pSection);
    // The two dealer entries, made by create(name, description, root, subkey, value name)
    // with the host's texts 4 to 7, each wrapped in a value of class Value.
    template <typename Value, typename Create>
    static void AddDealerEntries(CPtrArray& arrValues, Create create);

private:
    // A new log for a write of table, or null when there is nothing to write or the log
    // could not be created.
    std::unique_ptr<CRewriteModeLog> StartLog(CRewriteTable* pTable);

    std::atomic<int> m_bCancel{0};
    CString m_strRejection;
    std::unique_ptr<CRewriteReadTexts> m_pReadTexts;
    CString m_strLastLogFile;
    int m_bLogFailed = 0;
    std::vector<SRewriteOutcome> m_lastOutcomes;
};

class KVTLL_EXPORT CRewriteModePageLogic : public CRewritePageBase {
public:
    CRewriteModePageLogic() = default;

    // A new table (owned by the caller): the two dealer entries, then one value per entry
    // of the model's rewrite section.
    void GetRewriteTable(CRewriteTable** ppTable);
    int ReadTable(CRewriteTable* pTable, SUpdateCB* pUpdate) { return Read(pTable, pUpdate); }
    int WriteTable(CRewriteTable* pTable, SUpdateCB* pUpdate) { return Write(pTable, pUpdate); }

protected:
    // The dealer entries, each wrapped in a value (owned by the caller).
    void GetAppRewriteParameters(CPtrArray& arrValues);
    CAppRewriteParameter* CreateAppRewriteParameter(CString strName, CString strDescription, HKEY hRoot,
                                                    CString strSubKey, CString strValueName);
};

class KVTLL_EXPORT CMaintenanceScheduleModePageLogic : public CRewritePageBase {
public:
    CMaintenanceScheduleModePageLogic() = default;

    // A new table (owned by the caller): one value per entry of the model's
    // maintenance-schedule section (the dealer entries belong to the rewrite page).
    void GetMaintenanceScheduleTable(CMaintenanceScheduleTable** ppTable);
    int ReadTable(CMaintenanceScheduleTable* pTable, SUpdateCB* pUpdate) { return Read(pTable, pUpdate); }
    int WriteTable(CMaintenanceScheduleTable* pTable, SUpdateCB* pUpdate) { return Write(pTable, pUpdate); }

protected:
    void GetAppMaintenanceScheduleParameters(CPtrArray& arrValues);
    CAppMaintenanceScheduleParameter* CreateAppMaintenanceScheduleParameter(CString strName, CString strDescription,
                                                                            HKEY hRoot, CString strSubKey,
                                                                            CString strValueName);
};
