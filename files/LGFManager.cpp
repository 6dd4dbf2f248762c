/*
 * Drives the import of a legacy result file. Classify opens the reader, clears the last error and
 * warnings, and picks a converter: from the first line, or from the first "Freeze Data" line after
 * it. When asked, it also reads a permanent-DTC block it meets on the way. Open passes those DTCs
 * and the same reader to the converter, then takes over the converter's error and warnings;
 * GetDeviceList uses the same reader and asks for the device names instead. SelectDevice and
 * OpenLGF wrap these and report through one callback each.
 */
#include "files/LGFManager.h"

#include "env/Utility.h"
#include "files/LGFCSVReader.h"
#include "files/LGFDTC.h"
#include "files/LGFDataList.h"

void CLGFManager::SelectDevice(Callback pfn, void* pContext, CString path) {
    CStringArray devices;
    GetDeviceList(path, devices);
    if (pfn) pfn(CODE_DEVICE_LIST, &devices, pContext);
}

void CLGFManager::OpenLGF(Callback pfn, void* pContext, CString path) {
    if (m_strSelectedDevice.IsEmpty()) return;
    CStringArray files;
    Open(path, files);
    if (pfn) pfn(CODE_FILES_WRITTEN, &files, pContext);
}

int CLGFManager::Open(const CString& path, CStringArray& outFiles) {
    // Cleared before Classify so that the list holds only this file's block; Classify adds to it
    // only when bPermanent is true.
    m_permanentDTCs.clear();
    CLGFCSVReader reader;
    std::unique_ptr<CLGFFile> converter = Classify(reader, path, m_strSelectedDevice, true);
    if (!converter) return 0;
    converter->SetPermanentDTCs(m_permanentDTCs);
    const int result = converter->ConvertCSV(&reader, outFiles);
    // The converter's error replaces Classify's empty one, and its warnings follow the reader's
    // warnings that Classify appended.
    m_strError = converter->GetError();
    m_warnings.Append(converter->GetWarnings());
    return result;
}

void CLGFManager::GetDeviceList(const CString& path, CStringArray& devices) {
    CLGFCSVReader reader;
    // No device is needed and the permanent-DTC block is not collected, because only the names are
    // wanted here.
    std::unique_ptr<CLGFFile> converter = Classify(reader, path, CString(), false);
    if (!converter) return;
    converter->DeviceListing(&reader, devices);
    // This error is set only when the converter listed nothing; an error from Classify stays as it
    // is.
    if (devices.IsEmpty()) m_strError = u"the file names no device (\"Device:\" line)";
}

std::unique_ptr<CLGFFile> CLGFManager::Classify(CLGFCSVReader& reader, const CString& path, const CString& device,
                                                bool bPermanent) {
    // Every call starts without the previous call's error and warnings.
    m_strError.Empty();
    m_warnings.RemoveAll();
    if (!reader.Open(path)) {
        m_strError = u"the file cannot be read (missing, not a regular file, or larger than 4 MiB)";
        return nullptr;
    }
    m_warnings.Append(reader.GetWarnings());
    CString line;
    reader.ReadLine(line, CLGFCSVReader::LINE_CAPACITY);
    if (line.Find(u"SnapShot") >= 0) return std::make_unique<CLGFDataList>(device);
    while (reader.ReadLine(line, CLGFCSVReader::LINE_CAPACITY) >= 0) {
        if (line.Find(CLGFDTC::SECTION_NAME) >= 0) return std::make_unique<CLGFDTC>(device);
        // GetPermanentDTC consumes the block's lines itself, so those lines are not checked for
        // the section name.
        if (bPermanent && line.Find(u"Permanent DTCs:") >= 0) GetPermanentDTC(reader, line);
    }
    m_strError = u"not a legacy result file: no \"SnapShot\" on its first line and no \"Freeze Data\" line";
    return nullptr;
}

void CLGFManager::GetPermanentDTC(CLGFCSVReader& reader, const CString& line) {
    // The count is the text after the first colon with its commas trimmed, e.g. "Permanent
    // DTCs:,2," gives "2".
    CString count = line.Mid(line.Find(u':') + 1);
    count.Trim(u',');
    CString entry;
    // The block ends after its count of lines, or earlier with the file.
    for (int n = CUtility::StrToIntW(count); n > 0 && reader.ReadLine(entry, CLGFCSVReader::LINE_CAPACITY) >= 0; --n) {
        // A line without "DTC:" still uses up one of the counted lines.
        if (entry.Find(u"DTC:") < 0) continue;
        const int colon = entry.Find(u':');
        const int dash = entry.Find(u" - ");
        // The code runs from after the first colon to " - ", or to the end when there is no dash.
        // For "DTC: 00C1234 - Wheel speed", the code "00C1234" loses its leading zeros and becomes
        // "C1234", and the name is "Wheel speed".
        CString code = dash > colon ? entry.Mid(colon + 1, dash - colon - 1) : entry.Mid(colon + 1);
        code.Trim();
        code.TrimLeft(u'0');
        CString name = dash > colon ? entry.Mid(dash + 2) : CString();
        name.Trim();
        m_permanentDTCs.push_back({code, name});
    }
}
