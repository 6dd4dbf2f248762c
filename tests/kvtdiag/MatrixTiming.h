// How long a kvtdiag run may wait for answers that do not come, computed from the waits the
// library is built with: the port's read time-outs, the serial protocols' answer windows,
// gaps and attempts, the catalogue's CAN time-outs and passes, and the re-connection that
// follows an exchange that failed after the start-up.
#pragma once

#include <algorithm>

#include "comm/CANCommDevice.h"
#include "comm/CommunicationDevice.h"
#include "comm/FramedCommDevice.h"
#include "comm/SerialCommDevice.h"
#include "protocols/eqv/eQVSerialDataManager.h"
#include "session/SessionState.h"
#include "support/StartupTestSupport.h"

namespace faultmatrix {

enum class Protocol { SerialLine, LengthFramed, CAN, Eqv };

// The catalogue's CAN timing (ms; passes of a batch).
using CANTiming = startuptest::CANTimeouts;

// The pause of the re-connection between the protocol inquiry and the reopened port.
inline constexpr int kReopenPauseMs = 500;
// Serial-line answers: 10 or 40 bytes; length-framed: the 2-byte header is waited for.
inline constexpr int kSerialAnswerBytes = 40;
inline constexpr int kFramedHeaderBytes = 2;
inline constexpr int kCANFrameBytes = 13;
inline constexpr int kInquiryAnswerBytes = 4;
// Attempts of a serial-line exchange (the device's write attempt limit).
inline constexpr int kSerialAttempts = 5;

// A read of the port that gets nothing: the window, then the quiet reads that end it,
// each bounded by the port's time-outs for the bytes asked.
inline int SilentReadMs(int nWindowMs, int nBytes) {
    const int quietRead = static_cast<int>(CCommunicationDevice::READ_TOTAL_TIMEOUT_CONSTANT +
                                           CCommunicationDevice::READ_TOTAL_TIMEOUT_MULTIPLIER * nBytes);
    return nWindowMs + (1 + CCommunicationDevice::PORT_ATTEMPTS) * quietRead;
}

// One attempt of a single request that gets no answer.
inline int SilentAttemptMs(Protocol protocol, const CANTiming& can) {
    switch (protocol) {
    case Protocol::SerialLine:
        return std::max(static_cast<int>(CSerialCommDevice::TRANSMISSION_GAP_MS),
                        SilentReadMs(CSessionState::DEFAULT_SERIAL_ANSWER_WINDOW, kSerialAnswerBytes));
    case Protocol::LengthFramed:
        return std::max(static_cast<int>(CFramedCommDevice::REQUEST_GAP_MS),
                        SilentReadMs(CSessionState::DEFAULT_FRAMED_HEADER_WINDOW, kFramedHeaderBytes));
    case Protocol::CAN:
        return can.read + 10;
    case Protocol::Eqv:
        return std::max(static_cast<int>(CeQVSerialDataManager::TRANSMISSION_GAP_MS),
                        SilentReadMs(CSessionState::DEFAULT_SERIAL_ANSWER_WINDOW, kSerialAnswerBytes));
    }
    return 0;
}

// The least time between two requests (the CAN request time-out paces batches, and the
// data list's refreshes are as far apart).
inline int RequestPacingMs(Protocol protocol, const CANTiming& can) {
    switch (protocol) {
    case Protocol::SerialLine: return static_cast<int>(CSerialCommDevice::TRANSMISSION_GAP_MS);
    case Protocol::LengthFramed: return static_cast<int>(CFramedCommDevice::REQUEST_GAP_MS);
    case Protocol::CAN: return can.request;
    case Protocol::Eqv: return static_cast<int>(CeQVSerialDataManager::TRANSMISSION_GAP_MS);
    }
    return 0;
}

// A CAN batch of n requests that gets no answer: every pass sends each request, paced by
// the request time-out, then the wait for the answers.
inline int SilentBatchMs(const CANTiming& can, int nRequests) {
    return std::max(can.retries, 1) * nRequests * can.request + can.response;
}

// One exchange that gets no answer: every attempt of the device (a CAN batch of two
// requests, the longer on CAN).
inline int SilentExchangeMs(Protocol protocol, const CANTiming& can) {
    switch (protocol) {
    case Protocol::SerialLine:
        return kSerialAttempts * SilentAttemptMs(protocol, can);
    case Protocol::LengthFramed:
        return CFramedCommDevice::EXCHANGE_ATTEMPTS * SilentAttemptMs(protocol, can);
    case Protocol::CAN:
        return std::max(CCANCommDevice::READ_DATA_ATTEMPTS * SilentAttemptMs(protocol, can), SilentBatchMs(can, 2));
    case Protocol::Eqv:
        return SilentAttemptMs(protocol, can);   // one attempt, no repeat
    }
    return 0;
}

// A silent identification attempt of the start-up (a batch of one request on CAN).
inline int SilentIdentificationMs(Protocol protocol, const CANTiming& can) {
    return protocol == Protocol::CAN ? SilentBatchMs(can, 1) : SilentExchangeMs(protocol, can);
}

// An exchange after the start-up that gets no answer from a silent ECU: the device's
// attempts, then the re-connection (protocol inquiry, pause, reopened port, identification,
// unanswered too, which ends it). eQV engines have no re-connection.
inline int FailedExchangeMs(Protocol protocol, const CANTiming& can) {
    if (protocol == Protocol::Eqv) return SilentExchangeMs(protocol, can);
    const int inquiry = SilentReadMs(0, kInquiryAnswerBytes);
    return SilentExchangeMs(protocol, can) + inquiry + kReopenPauseMs + SilentIdentificationMs(protocol, can);
}

}  // namespace faultmatrix
