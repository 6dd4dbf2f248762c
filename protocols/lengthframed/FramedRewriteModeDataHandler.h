// CFramedRewriteModeDataHandler: rewrite-mode and maintenance-schedule entries of a
// length-framed ECU.
//
// An entry's value is read like live data (70 05 CC PPID of its parameter item). Writing
// sends each write address its byte of the value, least significant first:
//   70 06 SFT address byte checksum           (SFT: the section's command byte)
// and, once the ECU accepted it, reads the section's busy parameter (E2PActiveParamKey) and
// then the entry's parameter again until the ECU has stored the byte (busy 0), at most
// CONFIRM_LIMIT_MS; the stored byte must be the one sent. After the last address the whole
// value is read back once more and must equal what was written.
//
// A write that fails reads back what the entry holds once the ECU is done storing. A value
// of several bytes that it left neither old nor new has the old bytes written back the
// same way, and is read back once more: put back only when the ECU then holds the old
// value (SRewriteOutcome::RESTORED), else NOT_RESTORED.
#pragma once

#include "platform/Types.h"
#include "protocols/RewriteModeDataHandler.h"
#include "protocols/lengthframed/FramedParameterCache.h"

class CFramedValue;
class CRewriteParameter;

class CFramedRewriteModeDataHandler : public CRewriteModeDataHandler {
public:
    static constexpr DWORD CONFIRM_LIMIT_MS = 5000;

    void BeginRead(CRewriteTable* pTable) override;
    int ReadItem(CRewriteParameterItemValue& value) override;
    int WriteItem(CRewriteParameterItemValue& value) override;
    // The entry's parameter and the section's busy parameter must be length-framed values
    // of whole bytes, at least as wide as the entry's write addresses.
    bool CheckItem(const CRewriteParameterItemValue& value, CString& strReason) const override;

private:
    // The entry's parameter and the busy parameter of its section, or null.
    static const CFramedValue* EntryValue(const CRewriteParameter& parameter);
    static const CFramedValue* BusyValue(const CRewriteParameter& parameter);
    // Waits until the ECU stored the byte sent to the address of that index: a result code.
    int ConfirmByte(const CFramedValue& entry, const CFramedValue& busy, int nIndex, BYTE bySent);
    // The entry's value once the busy parameter reads 0 (at most CONFIRM_LIMIT_MS); -1 when
    // it could not be read.
    long long ReadSettled(const CFramedValue& entry, const CFramedValue& busy);
    // Sends each address its byte of nTarget and confirms it; with nHeld >= 0 only the bytes
    // that differ from nHeld. A result code.
    int WriteBytes(const CRewriteParameter& parameter, const CFramedValue& entry, const CFramedValue& busy,
                   long long nTarget, long long nHeld);
    // After a failed write from nOld towards nNew: reads back what the ECU holds and puts a
    // value left half written back to nOld (nOld -1: a value of one byte, nothing to put
    // back).
    void Recover(const CRewriteParameter& parameter, const CFramedValue& entry, const CFramedValue& busy,
                 long long nOld, long long nNew);

    CFramedParameterCache m_cache;
};
