#include "protocols/lengthframed/FramedIdentificationReader.h"

#include "comm/DeviceManager.h"
#include "core/DeviceInfo.h"
#include "protocols/lengthframed/FramedMessage.h"

namespace {
constexpr int kAnswerBufferSize = 40;
// Header, parameter echo, six codes and the checksum.
constexpr int kIdentificationLength = 11;
}  // namespace

int CFramedIdentificationReader::ReadDeviceInfo(CDeviceInfo& info) {
    CByteArray request;
    framed::FormatRequest(request, framed::COMMAND_IDENTIFICATION, 0);
    BYTE answer[kAnswerBufferSize] = {};
    const int length = CDeviceManager::GetInstance()->ReadData(request, answer, kAnswerBufferSize);
    // A refusal or a cut answer would otherwise be taken for codes.
    if (length < kIdentificationLength || !framed::CheckAnswer(request, answer, length)) return 0;
    info.SetCategoryCode(answer[4]);
    info.SetModelCodeUpper(answer[5]);
    info.SetModelCodeLower(answer[6]);
    info.SetTypeCodeUpper(answer[7]);
    info.SetTypeCodeLower(answer[8]);
    info.SetDataVersionCode(answer[9]);
    CString strVersion;
    strVersion.Format(u"%02d", static_cast<int>(answer[9]));
    info.SetDataVersionText(strVersion);
    return 1;
}
