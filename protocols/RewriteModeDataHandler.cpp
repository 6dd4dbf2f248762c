/*
 * Drives whole-table reads and writes of rewrite entries. Settings-store entries go to the
 * registry helpers, and every other entry goes to the virtual ReadItem, WriteItem and CheckItem
 * that a protocol overrides. Each table call resets the session error code at the start and reads
 * it after every entry to decide whether to stop. WriteTable validates the whole table through
 * CheckTable before the first write. It then records one outcome per entry from the m_nReadBack
 * and m_nRestore fields that WriteItem may set, and reports every step through Progress.
 */
#include "protocols/RewriteModeDataHandler.h"

#include <climits>
#include <cstdint>

#include "env/Utility.h"
#include "model/RewriteParameter.h"
#include "platform/Registry.h"
#include "session/SessionState.h"
#include "values/RewriteParameterItemValue.h"

namespace {

// Packs a small integer into the pointer-sized argument Progress takes, so that counts, indexes
// and result codes can travel through it.
void* Word(int n) { return reinterpret_cast<void*>(static_cast<intptr_t>(n)); }

// An entry without a parameter counts as an ECU entry.
bool IsRegistryEntry(const CRewriteParameterItemValue& value) {
    return value.GetParameter() && value.GetParameter()->GetKind() == CRewriteParameter::KIND_REGISTRY;
}

const CAppRewriteParameter* AppEntry(const CRewriteParameterItemValue& value) {
    return dynamic_cast<const CAppRewriteParameter*>(value.GetParameter());
}

}  // namespace

void CRewriteModeDataHandler::BeginRead(CRewriteTable*) {}

void CRewriteModeDataHandler::EndRead() {}

int CRewriteModeDataHandler::ReadItem(CRewriteParameterItemValue&) { return -1; }

int CRewriteModeDataHandler::WriteItem(CRewriteParameterItemValue&) { return RESULT_NOT_CONFIRMED; }

bool CRewriteModeDataHandler::CheckItem(const CRewriteParameterItemValue&, CString& strReason) const {
    // The base handler refuses every ECU entry and leaves ERROR_NO_PROTOCOL, which WriteTable
    // keeps instead of overwriting it with -1.
    strReason = u"the ECU of this protocol offers no rewriting";
    CSessionState::Get().SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
    return false;
}

void CRewriteModeDataHandler::ReadRegistryEntry(CRewriteParameterItemValue& value) {
    const CAppRewriteParameter* pEntry = AppEntry(value);
    CString strText;
    // Values of any length are read whole; a missing key or value reads as empty text.
    if (pEntry) CUtility::ReadRegText(pEntry->GetRoot(), pEntry->GetSubKey(), pEntry->GetValueName(), strText);
    value.SetDisplayValue(strText);
}

int CRewriteModeDataHandler::WriteRegistryEntry(CRewriteParameterItemValue& value) {
    CString strReason;
    const CAppRewriteParameter* pEntry = AppEntry(value);
    // The value is checked here as well as in CheckTable, because this public static method can be
    // called outside WriteTable.
    if (!pEntry || !value.CheckWritable(strReason)) return RESULT_REGISTRY_FAILED;
    const CString strText = value.GetDisplayText();
    HKEY hKey = nullptr;
    // A store the user may write gets the key on the first dealer entry; CheckWritable lets
    // only the dealer entries through.
    if (RegCreateKeyW(pEntry->GetRoot(), pEntry->GetSubKey().GetString(), &hKey) != ERROR_SUCCESS)
        return RESULT_REGISTRY_FAILED;
    const std::vector<BYTE> data = RegStringData(strText);
    const LONG nSet = RegSetValueExW(hKey, pEntry->GetValueName().GetString(), 0, REG_SZ, data.data(),
                                     static_cast<DWORD>(data.size()));
    RegCloseKey(hKey);
    if (nSet != ERROR_SUCCESS) return RESULT_REGISTRY_FAILED;
    // Reads the value back from the store and compares the display text, so a store that kept
    // something other than what was sent gives RESULT_NOT_CONFIRMED.
    ReadRegistryEntry(value);
    return value.GetDisplayText() == strText ? RESULT_CONFIRMED : RESULT_NOT_CONFIRMED;
}

int CRewriteModeDataHandler::ReadTable(CRewriteTable* pTable) {
    // Cleared first so that only a failure during this read can stop the loop below.
    CSessionState::Get().SetErrorCode(0);
    int result = 1;
    if (pTable) {
        BeginRead(pTable);
        for (int i = 0; i < pTable->GetSize(); ++i) {
            CRewriteParameterItemValue* pValue = pTable->GetAt(i);
            if (!pValue) continue;
            if (IsRegistryEntry(*pValue)) {
                ReadRegistryEntry(*pValue);
            } else {
                const int nValue = ReadItem(*pValue);
                // The base ReadItem returns -1 with the error code still 0, so reading goes on;
                // only -1 together with error code -1 ends the read with result 0.
                if (nValue == -1 && CSessionState::Get().GetErrorCode() == -1) {
                    result = 0;
                    break;
                }
                // A handler that cannot reach the ECU leaves the value as it was.
                if (nValue != -1) pValue->SetDeviceValue(nValue);
            }
            Progress(PROGRESS_ITEM_DONE, Word(1));
        }
    }
    // Reached for a null table and for a read that broke off, so the page sees the end in every
    // case.
    Progress(PROGRESS_READ_END, Word(1));
    EndRead();
    return result;
}

bool CRewriteModeDataHandler::CheckTable(CRewriteTable& table) {
    m_strRejection.Empty();
    for (int i = 0; i < table.GetSize(); ++i) {
        const CRewriteParameterItemValue* pValue = table.GetAt(i);
        CString strReason;
        bool bWritable = pValue && pValue->CheckWritable(strReason);
        if (bWritable && !IsRegistryEntry(*pValue)) bWritable = CheckItem(*pValue, strReason);
        if (!bWritable) {
            m_strRejection = (pValue && pValue->GetParameter() ? pValue->GetParameter()->m_strName : CString()) +
                             u": " + strReason;
            return false;
        }
    }
    return true;
}

void CRewriteModeDataHandler::SetReadBack(long long nValue) {
    // Example: 42 stays 42, while -5 or 3000000000 becomes -1, the no-reading value.
    m_nReadBack = nValue >= 0 && nValue <= INT_MAX ? static_cast<int>(nValue) : -1;
}

int CRewriteModeDataHandler::WriteTable(CRewriteTable* pTable) {
    CSessionState::Get().SetErrorCode(0);
    m_outcomes.clear();
    if (!pTable || !CheckTable(*pTable)) {
        // Keeps an error code that CheckItem already set, such as ERROR_NO_PROTOCOL.
        if (CSessionState::Get().GetErrorCode() == 0) CSessionState::Get().SetErrorCode(-1);
        Progress(PROGRESS_WRITE_END, Word(RESULT_NOT_CONFIRMED));
        return RESULT_NOT_CONFIRMED;
    }
    // Results are or-ed onto 1, so the combined result stays 1 only when every entry returned
    // RESULT_CONFIRMED; for instance 1 | 2 | 4 gives 7.
    int combined = RESULT_CONFIRMED;
    for (int i = 0; i < pTable->GetSize(); ++i) {
        // CheckTable has already refused any null entry, so this dereference reaches only checked
        // values.
        CRewriteParameterItemValue& value = *pTable->GetAt(i);
        Progress(PROGRESS_WRITE_ITEM, Word(i));
        // Reset for each entry so that one entry's read-back or restore state never carries into
        // the next entry's outcome.
        m_nReadBack = -1;
        m_nRestore = SRewriteOutcome::RESTORE_NONE;
        const int result = IsRegistryEntry(value) ? WriteRegistryEntry(value) : WriteItem(value);
        combined |= result;
        m_outcomes.push_back({result, m_nReadBack, m_nRestore});
        Progress(PROGRESS_ITEM_RESULT, Word(result));
        Progress(PROGRESS_ITEM_DONE, Word(1));
        // A link that failed fails every entry after it; stop with or without a callback.
        if (CSessionState::Get().GetErrorCode() == -1) break;
        // The flag is polled only after an entry finishes, so an entry in progress is never
        // interrupted.
        if (m_pCancelFlag && m_pCancelFlag->load()) {
            Progress(PROGRESS_CANCELLED, Word(0));
            combined |= RESULT_CANCELLED;
            break;
        }
    }
    Progress(PROGRESS_WRITE_END, Word(combined));
    return combined;
}
