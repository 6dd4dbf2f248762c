/*
 * Reads and writes rewrite-mode values of length-framed ECUs through a parameter cache. A write
 * sends each byte to its address and confirms it by reading the value once the section's
 * memory-busy parameter reads 0; after a failure, Recover tries to put back the value read before
 * a multi-address write, reporting through SetReadBack and SetRestore.
 */
#include "protocols/lengthframed/FramedRewriteModeDataHandler.h"

#include "model/ModelParameter.h"
#include "model/ParameterList.h"
#include "model/RewriteParameter.h"
#include "model/RewriteParameterList.h"
#include "platform/Time.h"
#include "protocols/lengthframed/FramedExchange.h"
#include "protocols/lengthframed/FramedParameterItem.h"
#include "session/SessionState.h"
#include "values/RewriteParameterItemValue.h"

namespace {

// Only -1 with session error code -1 counts as a failure; a -1 under another code passes as a
// value, so ReadSettled keeps polling past it until its limit.
bool LinkFailed(long long nValue) { return nValue == -1 && CSessionState::Get().GetErrorCode() == -1; }

// Bytes a value of whole bytes spans; 0 for a bit or an item without entries.
int WholeBytes(const CFramedValue& value) {
    const CFramedSubParam* pFirst = value.GetSubParam(0);
    if (!pFirst || pFirst->m_nBit != CFramedSubParam::WHOLE_BYTE) return 0;
    return value.GetSubParamCount();
}

}  // namespace

// Null when the parameter's item is absent or has no framed part.
const CFramedValue* CFramedRewriteModeDataHandler::EntryValue(const CRewriteParameter& parameter) {
    return FramedValueOf(parameter.GetParameterItem());
}

const CFramedValue* CFramedRewriteModeDataHandler::BusyValue(const CRewriteParameter& parameter) {
    // The busy parameter is the item of the model's parameter list under the section's E2P active
    // key; null when the parent is no rewrite list, the key is empty or it finds no framed item.
    const auto* pSection = dynamic_cast<const CRewriteParameterList*>(parameter.GetParent());
    const CModelParameter* pModel = parameter.GetModelParameter();
    const CParameterList* pList = pModel ? pModel->GetParamList() : nullptr;
    if (!pSection || !pList || pSection->GetE2PActiveParamKey().IsEmpty()) return nullptr;
    return FramedValueOf(pList->FindItem(pSection->GetE2PActiveParamKey()));
}

// Each pass starts empty, so it asks the ECU anew while items of one PPID still share one request.
void CFramedRewriteModeDataHandler::BeginRead(CRewriteTable*) { m_cache.Clear(); }

int CFramedRewriteModeDataHandler::ReadItem(CRewriteParameterItemValue& value) {
    const CFramedValue* pEntry = value.GetParameter() ? EntryValue(*value.GetParameter()) : nullptr;
    if (!pEntry) return -1;   // not this ECU's: the value stays as it is
    const long long nValue = m_cache.Read(*pEntry);
    // Four entries can give up to 0xFFFFFFFF; values past the int range read as -1 too.
    return nValue < 0 || nValue > 0x7FFFFFFF ? -1 : static_cast<int>(nValue);
}

bool CFramedRewriteModeDataHandler::CheckItem(const CRewriteParameterItemValue& value, CString& strReason) const {
    const CRewriteParameter* pParameter = value.GetParameter();
    const CFramedValue* pEntry = pParameter ? EntryValue(*pParameter) : nullptr;
    // A bit value gives 0 whole bytes and fails here; two byte entries pass a write width of 2 but
    // not 3.
    if (!pEntry || WholeBytes(*pEntry) < value.GetWriteWidth()) {
        strReason = u"its parameter cannot be read back byte by byte";
        return false;
    }
    const CFramedValue* pBusy = BusyValue(*pParameter);
    if (!pBusy || !pBusy->GetSubParam(0)) {
        strReason = u"the section names no memory-busy parameter the model has";
        return false;
    }
    return true;
}

long long CFramedRewriteModeDataHandler::ReadSettled(const CFramedValue& entry, const CFramedValue& busy) {
    const DWORD dwStart = GetTickCount();
    for (;;) {
        // Clearing every round makes both reads ask the ECU instead of returning the last round's
        // answers.
        m_cache.Clear();
        // The busy flag first: once it reads 0 the value read after it is the stored one.
        const long long nBusy = m_cache.Read(busy);
        if (LinkFailed(nBusy)) return -1;
        const long long nValue = m_cache.Read(entry);
        if (LinkFailed(nValue)) return -1;
        if (nBusy == 0) return nValue;
        // Each reading is paced by the device; the limit bounds an ECU that stays busy.
        if (GetTickCount() - dwStart >= CONFIRM_LIMIT_MS) return -1;
    }
}

int CFramedRewriteModeDataHandler::ConfirmByte(const CFramedValue& entry, const CFramedValue& busy, int nIndex,
                                               BYTE bySent) {
    const long long nValue = ReadSettled(entry, busy);
    if (nValue < 0) return RESULT_NO_CONFIRMATION;
    SetReadBack(nValue);
    // Bytes count from the least significant: a settled 0x3412 gives 0x12 at index 0 and 0x34 at
    // index 1.
    const BYTE byStored = static_cast<BYTE>((nValue >> (8 * nIndex)) & 0xFF);
    return byStored == bySent ? RESULT_CONFIRMED : RESULT_NOT_CONFIRMED;
}

int CFramedRewriteModeDataHandler::WriteBytes(const CRewriteParameter& parameter, const CFramedValue& entry,
                                              const CFramedValue& busy, long long nTarget, long long nHeld) {
    // The static cast holds because WriteItem gets here only after CheckItem found a busy value,
    // which needs the parent to be a rewrite list.
    const auto* pSection = static_cast<const CRewriteParameterList*>(parameter.GetParent());
    const CByteArray& addresses = parameter.GetCommand()->GetAddresses();
    for (int i = 0; i < addresses.GetSize(); ++i) {
        const BYTE byTarget = static_cast<BYTE>((nTarget >> (8 * i)) & 0xFF);
        // Address i takes byte i from the least significant, so 0x1234 over two addresses sends
        // 0x34 then 0x12; with a known held value, bytes already equal are skipped, and nHeld -1
        // sends all.
        if (nHeld >= 0 && static_cast<BYTE>((nHeld >> (8 * i)) & 0xFF) == byTarget) continue;
        const framed::ESent eSent = framed::SendValueCommand(pSection->GetSFT(), addresses[i], byTarget);
        if (eSent == framed::ESent::NoAnswer) return RESULT_NO_CONFIRMATION;
        if (eSent != framed::ESent::Done) return RESULT_NOT_CONFIRMED;
        const int nResult = ConfirmByte(entry, busy, i, byTarget);
        if (nResult != RESULT_CONFIRMED) return nResult;
    }
    return RESULT_CONFIRMED;
}

void CFramedRewriteModeDataHandler::Recover(const CRewriteParameter& parameter, const CFramedValue& entry,
                                            const CFramedValue& busy, long long nOld, long long nNew) {
    const long long nHeld = ReadSettled(entry, busy);
    SetReadBack(nHeld);
    // Nothing is rewritten, and no restore outcome set, when the held value is unknown, no old
    // value was read (a single-address write), nothing changed, or the new value did reach the
    // ECU.
    if (nHeld < 0 || nOld < 0 || nHeld == nOld || nHeld == nNew) return;
    // What this write gives back is judged by what the ECU holds afterwards.
    WriteBytes(parameter, entry, busy, nOld, nHeld);
    const long long nNow = ReadSettled(entry, busy);
    SetReadBack(nNow);
    SetRestore(nNow == nOld ? SRewriteOutcome::RESTORED : SRewriteOutcome::NOT_RESTORED);
}

int CFramedRewriteModeDataHandler::WriteItem(CRewriteParameterItemValue& value) {
    CString strReason;
    const CRewriteParameter* pParameter = value.GetParameter();
    if (!pParameter || !value.CheckWritable(strReason) || !CheckItem(value, strReason)) return RESULT_NOT_CONFIRMED;
    const CFramedValue& entry = *EntryValue(*pParameter);
    const CFramedValue& busy = *BusyValue(*pParameter);
    const int nValue = value.GetDeviceValue();
    // A value of several bytes is cut short by a failure between its bytes: what it was
    // is known before the first byte goes.
    long long nOld = -1;
    if (pParameter->GetCommand()->GetAddresses().GetSize() > 1) {
        m_cache.Clear();
        nOld = m_cache.Read(entry);
        // A failed pre-read stops before any byte is sent, reporting no confirmation only for a
        // link failure.
        if (nOld < 0) return LinkFailed(nOld) ? RESULT_NO_CONFIRMATION : RESULT_NOT_CONFIRMED;
    }
    int nResult = WriteBytes(*pParameter, entry, busy, nValue, -1);
    if (nResult == RESULT_CONFIRMED) {
        m_cache.Clear();
        // After every byte was confirmed, a fresh answer checks the whole value once more.
        const long long nStored = m_cache.Read(entry);
        if (LinkFailed(nStored)) return RESULT_NO_CONFIRMATION;
        SetReadBack(nStored);
        if (nStored == nValue) return RESULT_CONFIRMED;
        nResult = RESULT_NOT_CONFIRMED;
    }
    // The error code of the failure stays what the user is told.
    const int nError = CSessionState::Get().GetErrorCode();
    Recover(*pParameter, entry, busy, nOld, nValue);
    // Any code other than -1 left by Recover gives way to the saved one; a -1 it leaves stays.
    if (CSessionState::Get().GetErrorCode() != -1) CSessionState::Get().SetErrorCode(nError);
    return nResult;
}
