/*
 * Gathers a log header's texts from the session, host profile, connected device and the machine
 * settings store, and writes them as eight rows. These are: model name with padding and a versions
 * field, the frame numbers, the type and identification codes, customer name, customer address,
 * dealer name, dealer code, and an empty row. SplitFirstRow reads the first row back, taking its
 * versions field whole because that field keeps single inner quotes.
 */
#include "files/LogDataNode.h"

#include "catalogue/DeviceInfo.h"
#include "env/Utility.h"
#include "files/CSVWriter.h"
#include "model/ModelParameter.h"
#include "platform/HostProfile.h"
#include "session/SessionState.h"
#include "utillib/CSVData.h"

namespace {

constexpr const char16_t* kInputInfo = u"InputInfo";

// Readers count the header's lines, so no header text may start a new line: line breaks
// typed into the address (and any that slip into another entry) are dropped.
CString OneLine(CString text) {
    text.Remove(u'\n');
    text.Remove(u'\r');
    return text;
}

// Falls back to "0.1" both when there is no session model and when its version is empty.
CString ModelVersion() {
    const CModelParameter* model = CModelParameter::GetSessionModel();
    const CString version = model ? model->GetModelVersion() : CString();
    return version.IsEmpty() ? CString(u"0.1") : version;
}

}  // namespace

void CLogDataNode::ReadInfo() {
    const CSessionState& session = CSessionState::Get();
    IHostProfile* profile = GetHostProfile();
    // ReadInfo expects a connected device, because the result is used without a check.
    const CDeviceInfo& device = *CDeviceInfo::GetConnected();

    m_strModelName = session.GetDeviceName();
    m_strFrameNumber1 = profile->GetProfileString(kInputInfo, u"Frame Number1", u"NULL");
    m_strFrameNumber2 = profile->GetProfileString(kInputInfo, u"Frame Number2", u"NULL");
    // Type codes are plain hex without padding; the category code is padded to two digits, so 0x0a
    // gives "a" here but "0a" there.
    m_strTypeCodeUpper.Format(u"%x", device.GetTypeCodeUpper());
    m_strTypeCodeLower.Format(u"%x", device.GetTypeCodeLower());
    // The customer defaults carry blanks around NULL, unlike the frame-number defaults.
    m_strCustomerCode = profile->GetProfileString(kInputInfo, u"Customer Code", u" NULL ");
    m_strCustomerAddress = profile->GetProfileString(kInputInfo, u"Customer Address", u" NULL ");
    m_strDealerName = GetRegValue(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, u"Dealer Name", 256);
    m_strDealerNumber = GetRegValue(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, u"Dealer No", 256);
    m_strCategoryCode.Format(u"%02x", device.GetCategoryCode());
    m_strIdentification.Format(u"%02x %02x %02x %02x %s", device.GetModelCodeUpper(), device.GetModelCodeLower(),
                               device.GetTypeCodeUpper(), device.GetTypeCodeLower(), device.GetDataVersionText());
}

void CLogDataNode::WriteLogHeader(CCSVWriter* writer) {
    if (!writer) return;
    // The fields are re-read on each call, so every header shows the profile and device as they
    // are at that moment.
    ReadInfo();
    const CSessionState& session = CSessionState::Get();

    writer->AddColumn(CString(u"Model Name"));
    writer->AddColumn(OneLine(m_strModelName));
    // The first row has 13 fields: the title, the model name, ten empty fields and the versions
    // field.
    for (int i = 0; i < EMPTY_FIELDS_AFTER_MODEL_NAME; ++i) writer->AddColumn(CString());
    // The host's texts and the model version, each in plain quotes inside this one field,
    // as readers of the logs take it apart.
    CString versions;
    // The order is host text 2, host text 3, model version, then host text 1, e.g.
    // ::"a","b","0.1","c".
    versions.Format(u"::\"%s\",\"%s\",\"%s\",\"%s\"", session.GetHostText(2), session.GetHostText(3),
                    ModelVersion(), session.GetHostText(1));
    writer->AddLaidOutColumn(OneLine(versions));
    writer->NextRow();

    writer->AddColumn(CString(u"Serial Number"));
    // Both frame numbers share one field, so two unset numbers give "NULLNULL".
    writer->AddColumn(OneLine(m_strFrameNumber1 + m_strFrameNumber2));
    writer->NextRow();

    writer->AddColumn(CString(u"Type Code"));
    // The lower type code is written before the upper one.
    writer->AddColumn(m_strTypeCodeLower);
    writer->AddColumn(m_strTypeCodeUpper);
    writer->AddColumn(m_strCategoryCode);
    writer->AddColumn(OneLine(m_strIdentification));
    writer->NextRow();

    writer->AddColumn(CString(u"Customer Name"));
    writer->AddColumn(OneLine(m_strCustomerCode));
    writer->NextRow();

    writer->AddColumn(CString(u"Customer Address"));
    writer->AddColumn(OneLine(m_strCustomerAddress));
    writer->NextRow();

    writer->AddColumn(CString(u"Dealer Name"));
    writer->AddColumn(OneLine(m_strDealerName));
    writer->NextRow();

    writer->AddColumn(CString(u"Dealer Code"));
    writer->AddColumn(OneLine(m_strDealerNumber));
    writer->NextRow();

    // This empty row is the eighth header row, which readers skip along with the other seven.
    writer->NextRow();
}

std::vector<CString> CLogDataNode::SplitFirstRow(const CString& row) {
    // Quotes inside the other fields are doubled, so only this field's start reads ,"::
    const int versions = row.Find(u",\"::");
    std::vector<CString> fields;
    CString field;
    // Only the text before the versions field goes through the CSV field parser; the whole row
    // goes through it when there is no versions field.
    const CString before = versions < 0 ? row : row.Left(versions + 1);
    for (int i = 0; CCSVData::GetCSVField(before, field, i); ++i) fields.push_back(field);
    if (versions >= 0) {
        const int open = versions + 1;
        // Takes the text from after the field's opening quote up to the row's last quote: a row
        // ending ,"::"a","b"" gives ::"a","b".
        fields.push_back(row.Mid(open + 1, row.ReverseFind(u'"') - open - 1));
    }
    return fields;
}

CString CLogDataNode::GetRegValue(HKEY root, CString subKey, CString valueName, DWORD size) {
    return CUtility::GetRegValue(root, subKey, valueName, size);
}
