// The messages of the length-framed protocol (both directions, all bytes unsigned):
//
//   byte 0          address: 0x70 in a request, 0x00 in an answer
//   byte 1          total length, header and checksum included
//   byte 2          command code (echoed by the answer)
//   byte 3          parameter: sub-code, record or page number (the answer echoes it or
//                   puts its first data byte there)
//   4 .. length-2   further parameters, or the answer's data
//   length-1        checksum: all bytes of a message add up to 0 modulo 256
//
// The standard request is 5 bytes: 0x70, 0x05, command, parameter, checksum.
#pragma once

#include "comm/FramedCommDevice.h"
#include "platform/Collections.h"
#include "platform/Types.h"

namespace framed {

constexpr BYTE REQUEST_ADDRESS = 0x70;
constexpr BYTE ANSWER_ADDRESS = 0x00;
constexpr int STANDARD_REQUEST_LENGTH = 5;
constexpr int MIN_MESSAGE_LENGTH = CFramedCommDevice::MIN_MESSAGE_LENGTH;
// Offset of the first data byte of an answer that echoes its parameter.
constexpr int DATA_OFFSET = 4;
// The identification request's command ('q').
constexpr BYTE COMMAND_IDENTIFICATION = 0x71;

// The checksum byte of a message of nLength bytes (the two's complement of the sum of
// its first nLength - 1 bytes); -1 when nLength is below 4, too short to carry one.
int Checksum(const BYTE* pMessage, int nLength);

// command := 0x70, 0x05, byCommand, byParameter, checksum: 5.
int FormatRequest(CByteArray& command, BYTE byCommand, BYTE byParameter);
// command := 0x70, 0x06, byCommand, byParameter, byValue, checksum: 6.
int FormatValueRequest(CByteArray& command, BYTE byCommand, BYTE byParameter, BYTE byValue);

// What an answer must echo of its request: the command, or the command and the parameter.
using Echo = CFramedCommDevice::Echo;

// True when the nAnswer bytes at pAnswer answer the request: address 0x00, a length
// byte that counts exactly these bytes, the command echoed (and the parameter, with
// Echo::CommandAndParameter) and a checksum that holds.
bool CheckAnswer(const CByteArray& request, const BYTE* pAnswer, int nAnswer, Echo echo = Echo::Command);

}  // namespace framed
