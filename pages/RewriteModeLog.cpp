/*
 * Writes the CSV log of one write of the rewrite-mode or maintenance-schedule page and keeps the
 * text each entry last held. CRewriteReadTexts maps each parameter to its last text: NoteTable
 * refills it after a read, and Note updates one entry after a written entry is read back.
 * CRewriteModeLog takes each entry's "Before" and "Requested" text when it is constructed, Create
 * opens the file and writes the header and title rows, WriteEntry adds one row per outcome in
 * table order, and Finish fills the entries not reached and closes the file. m_nWritten is the
 * table index of the next row.
 */
#include "pages/RewriteModeLog.h"

#include "files/CSVWriter.h"
#include "files/LogDataNode.h"
#include "platform/Time.h"

namespace {

using H = CRewriteModeDataHandler;

// The order of the titles is the order in which WriteRow adds its columns.
const char16_t* const kTitles[] = {u"TimeStamp", u"Name",      u"Key",  u"Lid",   u"Before",
                                   u"Requested", u"Read Back", u"Code", u"Result"};

// Known codes get fixed texts; any other code is shown with its number, so code 7 becomes "result
// 7".
CString ResultText(int nResult) {
    switch (nResult) {
    case H::RESULT_CONFIRMED: return u"written and confirmed";
    case H::RESULT_NOT_CONFIRMED: return u"not confirmed (refused, or read back different)";
    case H::RESULT_NO_CONFIRMATION: return u"no confirmation in time";
    case H::RESULT_REGISTRY_FAILED: return u"settings store not writable";
    default: {   // a code of a handler this log does not know yet
        CString text;
        text.Format(u"result %d", nResult);
        return text;
    }
    }
}

bool IsRegistryEntry(const CRewriteParameter& entry) { return entry.GetKind() == CRewriteParameter::KIND_REGISTRY; }

// A dealer entry is recognised by its class and shows its settings-store value name; every other
// entry shows its parameter key.
CString Key(const CRewriteParameter& entry) {
    if (const auto* pApp = dynamic_cast<const CAppRewriteParameter*>(&entry)) return pApp->GetValueName();
    return entry.m_strParamKey;
}

// Null when the table slot is empty, so callers write empty cells for it.
const CRewriteParameter* EntryAt(const CRewriteTable& table, int nIndex) {
    const CRewriteParameterItemValue* pValue = table.GetAt(nIndex);
    return pValue ? pValue->GetParameter() : nullptr;
}

// Local time only, zero-padded: 9:05:03 becomes "09:05:03".
CString Now() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    CString time;
    time.Format(u"%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
    return time;
}

}  // namespace

// Clearing first drops texts and held references of entries no longer in the table.
void CRewriteReadTexts::NoteTable(CRewriteTable& table) {
    m_texts.clear();
    for (int i = 0; i < table.GetSize(); ++i)
        if (CRewriteParameterItemValue* pValue = table.GetAt(i)) Note(pValue->GetParameter(), TextOf(*pValue));
}

void CRewriteReadTexts::Note(CRewriteParameter* pParameter, const CString& strText) {
    // A null parameter is ignored; noting the same parameter again replaces its text.
    if (pParameter) m_texts[pParameter] = {CClassRef<CRewriteParameter>(pParameter), strText};
}

CString CRewriteReadTexts::Find(const CRewriteParameter* pParameter) const {
    const auto it = m_texts.find(pParameter);
    return it == m_texts.end() ? CString() : it->second.second;
}

// An empty display text falls back to the device value for ECU entries only: a device value of 12
// gives "raw 12", while a negative one or a settings-store entry stays empty.
CString CRewriteReadTexts::TextOf(CRewriteParameterItemValue& value) {
    CString text;
    value.GetDisplayValue(text);
    const CRewriteParameter* pEntry = value.GetParameter();
    if (text.IsEmpty() && pEntry && !IsRegistryEntry(*pEntry) && value.GetDeviceValue() >= 0)
        text.Format(u"raw %d", value.GetDeviceValue());
    return text;
}

// Both arrays are filled in table order with one element per slot, so WriteRow can index them by
// row; an empty slot gets empty texts.
CRewriteModeLog::CRewriteModeLog(CRewriteTable& table, const CRewriteReadTexts& read) : m_table(table) {
    for (int i = 0; i < table.GetSize(); ++i) {
        CRewriteParameterItemValue* pValue = table.GetAt(i);
        m_arrBefore.Add(read.Find(EntryAt(table, i)));
        // Taken now: a dealer entry's write replaces its text with what it read back.
        m_arrRequested.Add(pValue ? CRewriteReadTexts::TextOf(*pValue) : CString());
    }
}

CRewriteModeLog::~CRewriteModeLog() = default;

// On any failure m_pWriter stays null, and WriteRow then only counts rows.
int CRewriteModeLog::Create(const CString& strFileName) {
    auto writer = std::make_unique<CCSVWriter>();
    if (strFileName.IsEmpty()) return 0;
    const int nCreated = writer->CreateNewCSV(strFileName);
    if (nCreated <= 0) return nCreated;
    CLogDataNode().WriteLogHeader(writer.get());
    for (const char16_t* pszTitle : kTitles) writer->AddColumn(CString(pszTitle));
    writer->NextRow();
    m_pWriter = std::move(writer);
    return 1;
}

void CRewriteModeLog::WriteEntry(const SRewriteOutcome& outcome, CRewriteReadTexts& read) {
    // Outcomes beyond the table's last entry are dropped.
    if (m_nWritten >= m_table.GetSize()) return;
    CRewriteParameter* pEntry = m_table.GetAt(m_nWritten) ? m_table.GetAt(m_nWritten)->GetParameter() : nullptr;
    // What the entry holds now: the ECU's value as read back, the settings store's text.
    CRewriteParameterItemValue probe(pEntry);
    CString readBack;
    // A settings-store entry is read from the store whatever the outcome says; an ECU entry uses
    // the outcome's read-back value, and a negative one leaves the text empty.
    if (pEntry && IsRegistryEntry(*pEntry)) {
        H::ReadRegistryEntry(probe);
        readBack = probe.GetDisplayText();
    } else if (outcome.nReadBack >= 0) {
        probe.SetDeviceValue(outcome.nReadBack);
        readBack = CRewriteReadTexts::TextOf(probe);
    }
    // Only a real read-back updates the noted text, so the next write's "Before" keeps the last
    // known text otherwise.
    if (pEntry && (IsRegistryEntry(*pEntry) || outcome.nReadBack >= 0)) read.Note(pEntry, readBack);
    CString result = ResultText(outcome.nResult);
    // The restore suffix is added only for an outcome whose restore state is one of the two named
    // values.
    if (outcome.nRestore == SRewriteOutcome::RESTORED) result += u"; old value restored";
    if (outcome.nRestore == SRewriteOutcome::NOT_RESTORED) result += u"; old value NOT restored";
    WriteRow(outcome.nResult, readBack, result);
}

void CRewriteModeLog::Finish(const CString& strWhy) {
    while (m_nWritten < m_table.GetSize()) WriteRow(0, CString(), strWhy);
    if (m_pWriter) m_pWriter->CloseCSV();
    m_pWriter.reset();
}

void CRewriteModeLog::WriteRow(int nCode, const CString& strReadBack, const CString& strResult) {
    // The index advances even without a file, so later rows still match their entries.
    const int nIndex = m_nWritten++;
    if (!m_pWriter) return;
    const CRewriteParameter* pEntry = EntryAt(m_table, nIndex);
    m_pWriter->AddColumn(Now());
    m_pWriter->AddColumn(pEntry ? pEntry->m_strName : CString());
    m_pWriter->AddColumn(pEntry ? Key(*pEntry) : CString());
    m_pWriter->AddColumn(pEntry ? pEntry->m_strLid : CString());
    m_pWriter->AddColumn(m_arrBefore[nIndex]);
    m_pWriter->AddColumn(m_arrRequested[nIndex]);
    m_pWriter->AddColumn(strReadBack);
    m_pWriter->AddColumn(nCode);
    m_pWriter->AddColumn(strResult);
    m_pWriter->NextRow();
}
