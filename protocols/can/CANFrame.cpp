/*
 * Builds the 13-byte request frames of the CAN diagnostic requests, keeps their XOR checksum in
 * byte 11, and decides whether a received frame answers or refuses a given request. FormatRequest
 * fills a frame and seals it through RenewChecksum. The matchers compare a frame's identifier and
 * page with the request's Rec_ID and page, and only once the frame's checksum holds.
 */
#include "protocols/can/CANFrame.h"

namespace can {

int FormatRequest(CByteArray& frame, WORD wRecId, BYTE byCommand, BYTE bySelector, BYTE byPage, BYTE byRecord) {
    frame.SetSize(FRAME_SIZE);
    frame[0] = 0x01;
    frame[1] = static_cast<BYTE>(REQUEST_ID >> 8);
    frame[2] = static_cast<BYTE>(REQUEST_ID & 0xFF);
    frame[3] = byCommand;
    frame[4] = byRecord;
    frame[5] = byPage;
    frame[6] = 0;
    frame[7] = static_cast<BYTE>(wRecId & 0xFF);
    // The identifier is 11 bits: its top nibble shares the byte with the selector.
    frame[8] = static_cast<BYTE>((bySelector << 4) | ((wRecId >> 8) & 0x0F));
    frame[9] = 0;
    frame[10] = 0;
    // Byte 11 stays for RenewChecksum, which has to run after every other byte is set, or the
    // checksum would not cover them.
    frame[12] = 0x04;
    RenewChecksum(frame);
    return FRAME_SIZE;
}

namespace {
BYTE Checksum(const CByteArray& frame) {
    BYTE check = 0;
    // Bytes 0 and 12 are outside the sum. Example: a frame whose only non-zero bytes among 1 to 10
    // are 07, C0 and 08 gives 07^C0^08 = CF.
    for (int i = 1; i <= 10; ++i) check ^= frame[i];
    return check;
}
}  // namespace

void RenewChecksum(CByteArray& frame) {
    // A short frame is left as it is instead of being written past its end.
    if (frame.GetSize() < FRAME_SIZE) return;
    frame[11] = Checksum(frame);
}

bool ChecksumHolds(const CByteArray& frame) { return frame[11] == Checksum(frame); }

int MatchPageAnswer(const CByteArray& request, const CByteArray& frame) {
    if (request.GetSize() < FRAME_SIZE || frame.GetSize() < FRAME_SIZE || !ChecksumHolds(frame)) return 0;
    // The low nibble of answer byte 1 is checked against the Rec_ID high nibble in request byte 8,
    // byte 2 against the Rec_ID low byte, and byte 3 against the page. Example: Rec_ID 0x3A5 with
    // selector 1 gives request bytes 8 = 0x13 and 7 = 0xA5, which an answer on 0x3A5 (bytes 03 A5)
    // matches.
    return (request[8] & 0x0F) == (frame[1] & 0x0F) && request[7] == frame[2] && request[5] == frame[3] ? 1 : 0;
}

int MatchHistoryAnswer(const CByteArray& request, const CByteArray& frame) {
    return MatchPageAnswer(request, frame) && request[4] == frame[4] ? 1 : 0;
}

int MatchIdentificationAnswer(const CByteArray&, const CByteArray& frame) {
    // The request is not looked at: any whole frame on 0x7B0 matches.
    return frame.GetSize() >= FRAME_SIZE && FrameId(frame) == IDENTIFICATION_ANSWER_ID ? 1 : 0;
}

bool IsRefusal(const CByteArray& request, const CByteArray& frame) {
    return request.GetSize() >= FRAME_SIZE && frame.GetSize() >= FRAME_SIZE && FrameId(frame) == IDENTIFICATION_ANSWER_ID &&
           frame[PAYLOAD_OFFSET] == REFUSAL_MARK && frame[PAYLOAD_OFFSET + 1] == request[PAYLOAD_OFFSET];
}

}  // namespace can
