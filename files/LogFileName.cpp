/*
 * Builds a timestamped log path from the host profile's frame numbers, the connected device and
 * the local time. It creates the log under a free name by retrying with freshly built names while
 * a name is taken.
 */
#include "files/LogFileName.h"

#include "catalogue/DeviceInfo.h"
#include "platform/FileSystem.h"
#include "platform/HostProfile.h"
#include "platform/Time.h"

namespace {

constexpr DWORD kNameWaitMs = 50;
constexpr int kNameWaits = 30;

}  // namespace

CString BuildLogFileName(const CString& logFolder, const CString& kind) {
    IHostProfile* profile = GetHostProfile();
    const CString frames = SafeFileNameComponent(profile->GetProfileString(u"InputInfo", u"Frame Number1", u"NULL")) +
                           SafeFileNameComponent(profile->GetProfileString(u"InputInfo", u"Frame Number2", u"NULL"));
    const CDeviceInfo& device = *CDeviceInfo::GetConnected();

    SYSTEMTIME now;
    GetLocalTime(&now);
    CString year;
    year.Format(u"%04d", now.wYear);

    CString name;
    // The year goes through "%04d" and keeps its last two digits. The category is decimal with at
    // least two digits, so 5 gives "05".
    name.Format(u"%2s%02d%02d_%02d%02d%02d_LOG_%s_%02d_%s_%s.csv", year.Right(2), now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, SafeFileNameComponent(kind), device.GetCategoryCode(),
                SafeFileNameComponent(device.GetName()), frames);
    return JoinPath(logFolder, name);
}

bool CreateUnusedLog(CString& name, const std::function<CString()>& makeName,
                     const std::function<int(const CString&)>& createNew) {
    name = makeName();
    // A result of 1 succeeds and 0 fails at once. A result of -1 (taken) waits 50 ms and builds a
    // new name, for at most 31 tries, about 1.5 s in all. An empty name ends the loop with false.
    for (int i = 0; !name.IsEmpty(); ++i) {
        const int nCreated = createNew(name);
        if (nCreated > 0) return true;
        if (nCreated == 0 || i >= kNameWaits) return false;
        Sleep(kNameWaitMs);
        name = makeName();
    }
    return false;
}
