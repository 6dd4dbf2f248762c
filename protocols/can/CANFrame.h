// The CAN request frame of the diagnostic requests and the tests that tell which
// received frame answers which request.
//
// Every request goes out on identifier 0x7C0 as a 13-byte frame:
//   0x01 | 07 C0 | command | record | page | 0 | Rec_ID low | selector*16 + Rec_ID high | 0 0 | XOR 1..10 | 0x04
// The answer comes on Rec_ID with the page in payload byte 0 (frame byte 3) and, for
// history records, the record number in frame byte 4.
#pragma once

#include "platform/Collections.h"
#include "platform/Types.h"

namespace can {

constexpr int FRAME_SIZE = 13;
constexpr int PAYLOAD_SIZE = 8;
constexpr int PAYLOAD_OFFSET = 3;
constexpr WORD REQUEST_ID = 0x7C0;
constexpr WORD IDENTIFICATION_ANSWER_ID = 0x7B0;

// Commands and selectors of the requests.
constexpr BYTE COMMAND_DEVICE_CODE = 1;
constexpr BYTE COMMAND_ERROR_NUMBER_PAGE = 2;
constexpr BYTE SELECTOR_ERROR_NUMBER_PAGE = 1;
constexpr BYTE COMMAND_INITIAL_SETTING_PAGE = 4;
constexpr BYTE SELECTOR_INITIAL_SETTING_PAGE = 2;
constexpr BYTE COMMAND_HISTORY_RECORD = 8;
constexpr BYTE SELECTOR_HISTORY_RECORD = 3;
// First payload byte of a refusal.
constexpr BYTE REFUSAL_MARK = 0x7F;
// The manager's error code of a request the ECU refused.
constexpr int ERROR_REFUSED = 7;

// Identifier of a frame (bytes 1 and 2); the caller makes sure there are 13 bytes.
inline WORD FrameId(const CByteArray& frame) { return static_cast<WORD>(frame[1] << 8 | frame[2]); }

// Fills frame with the request layout above: 13.
int FormatRequest(CByteArray& frame, WORD wRecId, BYTE byCommand, BYTE bySelector, BYTE byPage, BYTE byRecord = 0);
// Byte 11 := XOR of bytes 1 to 10 (after a byte was changed).
void RenewChecksum(CByteArray& frame);

// True when byte 11 of the 13-byte frame is the XOR of its bytes 1 to 10; the caller makes
// sure there are 13 bytes.
bool ChecksumHolds(const CByteArray& frame);

// Answer matchers of CCANMessage (non-zero when frame answers request).
// A page of Rec_ID: identifier and page of the request, in a frame whose checksum holds (one
// changed on its way is asked for again in the batch's next pass).
int MatchPageAnswer(const CByteArray& request, const CByteArray& frame);
// A page of one history record: the page answer of the same record number.
int MatchHistoryAnswer(const CByteArray& request, const CByteArray& frame);
// The model code answer on 0x7B0.
int MatchIdentificationAnswer(const CByteArray& request, const CByteArray& frame);
// The ECU's refusal of request: a frame on 0x7B0 whose payload starts with 0x7F and the
// request's command (its first payload byte).
bool IsRefusal(const CByteArray& request, const CByteArray& frame);

}  // namespace can
