#include "protocols/serialline/SerialIdentificationReader.h"

#include "core/DeviceInfo.h"
#include "core/LogicalManager.h"
#include "protocols/serialline/SerialExchange.h"
#include "protocols/serialline/SerialPacket.h"

int CSerialIdentificationReader::ReadDeviceInfo(CDeviceInfo& info) {
    info.SetDataVersionCode(0);
    CByteArray request;
    CSerialPacket::FormatPacket(request, 'C', 'A', '0', '0', '0', '0');
    BYTE answer[serialline::BLOCK_ANSWER_SIZE] = {};
    int nLength = 0;
    {
        CScopedLock lock(CLogicalManager::GetInstance()->GetCommunicationLock());
        const serialline::EAnswer eAnswer = serialline::Exchange(request, answer, sizeof answer, nLength);
        if (eAnswer != serialline::EAnswer::Received) {
            serialline::ReportFailure(eAnswer);
            return 0;
        }
    }
    // A refusal or a broken answer must not pass for codes.
    int codes[5];
    for (int i = 0; i < 5; ++i) {
        codes[i] = serialline::ReadHexField(answer, nLength, serialline::PAYLOAD_OFFSET + 2 * i);
        if (codes[i] < 0) return 0;
    }
    info.SetCategoryCode(codes[0]);
    info.SetModelCodeUpper(codes[1]);
    info.SetModelCodeLower(codes[2]);
    info.SetTypeCodeUpper(codes[3]);
    info.SetTypeCodeLower(codes[4]);
    return 1;
}
