// CLGFManager: imports legacy result files (LGFFile.h) for the host. It classifies a file
// (a data-list snapshot when its first line contains "SnapShot", a DTC read-out when a
// line contains "Freeze Data"), lists the devices it holds, and converts it for the
// selected device into logs in that device's Temp log folder.
//
// Callbacks run on the caller's thread before the operation returns; the arrays they
// receive belong to the manager and are valid only during the call.
#pragma once

#include <memory>
#include <vector>

#include "files/LGFFile.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"

class CLGFCSVReader;

class KVTLL_EXPORT CLGFManager {
public:
    using Callback = void (*)(int nCode, void* pData, void* pContext);
    // Callback codes.
    enum { CODE_FILES_WRITTEN = 1, CODE_DEVICE_LIST = 2 };

    CLGFManager() = default;
    virtual ~CLGFManager() = default;
    CLGFManager(const CLGFManager&) = delete;
    CLGFManager& operator=(const CLGFManager&) = delete;

    // The device the logs are written for: one of the names SelectDevice reported.
    void SetSelectedDevice(const CString& device) { m_strSelectedDevice = device; }
    const CString& GetSelectedDevice() const { return m_strSelectedDevice; }

    // Lists the file's devices and reports them with one callback, CODE_DEVICE_LIST, whose
    // data is the CStringArray of names (empty when the file cannot be read). A null
    // callback only lists.
    void SelectDevice(Callback pfn, void* pContext, CString path);
    // Without a selected device nothing happens (no callback). Otherwise converts the file
    // and reports with one callback, CODE_FILES_WRITTEN, whose data is the CStringArray
    // of the logs written (empty when nothing could be converted; GetError says why).
    void OpenLGF(Callback pfn, void* pContext, CString path);

    // Converts the file for the selected device and appends the logs to outFiles: 1 when
    // a converter ran to its end, else 0 with GetError.
    int Open(const CString& path, CStringArray& outFiles);
    // Appends the file's device names.
    void GetDeviceList(const CString& path, CStringArray& devices);
    // Why the last Open or GetDeviceList gave nothing; empty after a success.
    const CString& GetError() const { return m_strError; }
    // What the last Open or GetDeviceList read differently from the file or left out (the
    // text's code page, characters replaced, records skipped), whether it succeeded or not.
    const CStringArray& GetWarnings() const { return m_warnings; }
    // The permanent DTCs of the file opened last.
    const std::vector<CLGFFile::SPermanentDTC>& GetPermanentDTCs() const { return m_permanentDTCs; }

private:
    // The converter for the file (its kind); null with m_strError when there is none.
    // With bPermanent the permanent-DTC block of a DTC read-out is read on the way.
    std::unique_ptr<CLGFFile> Classify(CLGFCSVReader& reader, const CString& path, const CString& device,
                                       bool bPermanent);
    // Reads the count of a "Permanent DTCs:" line and that many lines after it.
    void GetPermanentDTC(CLGFCSVReader& reader, const CString& line);

    CString m_strSelectedDevice;
    std::vector<CLGFFile::SPermanentDTC> m_permanentDTCs;
    CString m_strError;
    CStringArray m_warnings;
};
