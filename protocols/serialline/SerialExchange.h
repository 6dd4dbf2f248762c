// One request and its answer on the serial line protocol, as every serial handler reads
// it: a result below 1 is no answer (the manager's error code -1), exactly 3 bytes a
// refusal (error code 7), anything else an answer. Answers carry their payload
// from byte 5 on; a field is read only where the answer really holds it.
#pragma once

#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

namespace serialline {

constexpr int VALUE_ANSWER_SIZE = 10;   // a two-character value at bytes 5-6
constexpr int BLOCK_ANSWER_SIZE = 40;   // 32 characters (16 data bytes) from byte 5 on
constexpr int REFUSAL_SIZE = 3;         // 01 15 04
constexpr BYTE NAK = 0x15;
constexpr int PAYLOAD_OFFSET = 5;
// Trailing bytes after the payload: two checksum characters and EOT.
constexpr int TRAILER_SIZE = 3;
// Characters of a block's payload.
constexpr int BLOCK_CHARACTERS = 32;

enum class EAnswer { None, Refused, Received };

// Exchanges request through the device manager into pBuffer (nSize bytes). nLength gets
// the answer's length (or the device's result). The error code is left alone.
EAnswer Exchange(CByteArray& request, BYTE* pBuffer, int nSize, int& nLength);
// A block answer with what became of its request.
struct SBlockAnswer {
    EAnswer eAnswer = EAnswer::None;
    int nLength = 0;
    BYTE data[BLOCK_ANSWER_SIZE] = {};
};
// Exchange into a block answer.
EAnswer ExchangeBlock(CByteArray& request, SBlockAnswer& block);

// Sets the manager's error code for a failed exchange: -1 for None, 7 for Refused.
void ReportFailure(EAnswer eAnswer);

// The nCount characters from answer byte nFirst on: false when they are not all part of
// the answer's payload (a short answer).
bool ReadField(const BYTE* pAnswer, int nLength, int nFirst, int nCount, CString& strField);

// The nCount characters at payload position nPosition (counted from 1: answer byte
// 4 + nPosition): false when the answer does not hold them all.
bool ReadPayloadField(const BYTE* pAnswer, int nLength, int nPosition, int nCount, CString& strField);

// The value of a hexadecimal digit character, or -1.
int HexDigit(BYTE c);

// Two characters at nFirst read as a hexadecimal number: -1 when the answer does not hold
// them or they are not hexadecimal digits.
int ReadHexField(const BYTE* pAnswer, int nLength, int nFirst);

}  // namespace serialline
