#include "protocols/serialline/SerialIdentificationReader.h"

#include <algorithm>

#include "catalogue/DeviceInfo.h"
#include "comm/DeviceManager.h"
#include "comm/SerialCommDevice.h"
#include "protocols/serialline/SerialExchange.h"
#include "protocols/serialline/SerialPacket.h"
#include "session/SessionState.h"

int CSerialIdentificationReader::ReadDeviceInfo(CDeviceInfo& info) {
    info.SetDataVersionCode(0);
    CByteArray request;
    CSerialPacket::FormatPacket(request, 'C', 'A', '0', '0', '0', '0');
    BYTE answer[serialline::BLOCK_ANSWER_SIZE] = {};
    int nLength = 0;
    {
        CScopedLock lock(CSessionState::Get().GetCommunicationLock());
        auto* pDevice = dynamic_cast<CSerialCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
        // Whatever this ECU does, its identification answer is taken as it comes.
        if (pDevice) {
            pDevice->SetAnswersRepeatHeader(false);
            pDevice->SetAnswersCarryChecksum(false);
        }
        serialline::EAnswer eAnswer = serialline::Exchange(request, answer, sizeof answer, nLength);
        // An answer whose checksum does not hold is asked for once more: changed on its way,
        // it comes whole the second time; an ECU whose answers carry no checksum sends the
        // same again.
        if (eAnswer == serialline::EAnswer::Received && !CSerialCommDevice::ChecksumHolds(answer, nLength)) {
            BYTE again[serialline::BLOCK_ANSWER_SIZE] = {};
            int nAgain = 0;
            if (serialline::Exchange(request, again, sizeof again, nAgain) == serialline::EAnswer::Received) {
                std::copy(again, again + sizeof again, answer);
                nLength = nAgain;
            }
        }
        if (eAnswer != serialline::EAnswer::Received) {
            serialline::ReportFailure(eAnswer);
            return 0;
        }
        // An ECU that repeats this request's header repeats every request's, and one whose
        // answer carries its checksum carries it in every answer.
        if (pDevice) {
            pDevice->SetAnswersRepeatHeader(CSerialCommDevice::RepeatsHeader(answer, nLength, request.GetData()));
            pDevice->SetAnswersCarryChecksum(CSerialCommDevice::ChecksumHolds(answer, nLength));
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
