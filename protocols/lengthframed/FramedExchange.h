// Exchanges of the length-framed handlers through the device manager: a request whose
// answer is checked before anyone reads it, and the commands that answer "busy" until
// the ECU has done their work. A failure leaves the manager's error code -1, or
// ERROR_REFUSED when the ECU refused the request (00 00).
#pragma once

#include "comm/DeviceManager.h"
#include "platform/Types.h"
#include "protocols/lengthframed/FramedMessage.h"

class CKVTDataNode;

namespace framed {

// Holds the device manager's exchange lock and, until it goes, has the length-framed
// device take only answers with this echo for those of its requests: one to another
// request (a late one) is dropped there and the answer awaited further.
class CEchoedExchanges {
public:
    explicit CEchoedExchanges(Echo echo);
    ~CEchoedExchanges();
    CEchoedExchanges(const CEchoedExchanges&) = delete;
    CEchoedExchanges& operator=(const CEchoedExchanges&) = delete;

private:
    CDeviceManager::CExchangeLock m_lock;
};

constexpr int ANSWER_BUFFER_SIZE = 40;
// The error code of a request the ECU refused.
constexpr int ERROR_REFUSED = 7;
// How long a busy command may keep the ECU busy before the handler gives up.
constexpr DWORD DEFAULT_BUSY_LIMIT_MS = 10000;

// Sends 70 05 byCommand byParameter and reads the answer with the echo rule into pAnswer
// (nBuffer bytes). The answer's length when it passed CheckAnswer with the echo rule and
// holds at least nMinLength bytes; -1 otherwise, with the manager's error code -1
// (ERROR_REFUSED for a refusal).
int Ask(BYTE byCommand, BYTE byParameter, BYTE* pAnswer, int nBuffer, Echo echo, int nMinLength);

// Sends the node's request (FormatCommand) again while the ECU answers busy (answer byte
// 3 not 0), for at most dwLimitMs: 1 when it answered done; -1 when the node formats no
// request, an exchange failed, an answer was rejected or the ECU stayed busy (error code
// -1 then), or the ECU refused it (ERROR_REFUSED).
int RunBusyCommand(CKVTDataNode& node, DWORD dwLimitMs);

// What became of a value request.
enum class ESent {
    Done,           // status 1, or 2 (still working) followed by 1 on a second sending
    NotConfirmed,   // any other status, or a rejected answer
    Refused,        // the ECU refused it (00 00): error code ERROR_REFUSED, not sent again
    NoAnswer,       // error code -1
};

// Sends the 6-byte value request 70 06 byCommand byParameter byValue and judges the ECU's
// status answer (00 05 command status checksum), holding the device manager's lock.
ESent SendValueCommand(BYTE byCommand, BYTE byParameter, BYTE byValue);

}  // namespace framed
