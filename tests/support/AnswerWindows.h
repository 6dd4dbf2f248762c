// The serial-line devices' answer windows for one test. Wide ones let a simulator slowed
// down by a busy machine still answer within the first attempt, so a test that counts
// requests or log lines sees no repeated exchange. A silent ECU makes every attempt last a
// whole window, so tests that wait out silence keep the library's own windows: those the
// session gets back when the object goes (unless the session went first).
#pragma once

#include <string>

#include "session/SessionState.h"

namespace testsupport {

inline constexpr int kWideAnswerWindowMs = 1000;

class AnswerWindows {
public:
    explicit AnswerWindows(int nSerialMs = kWideAnswerWindowMs, int nFramedHeaderMs = kWideAnswerWindowMs) {
        CSessionState& state = CSessionState::Get();
        state.SetSerialAnswerWindow(nSerialMs);
        state.SetFramedHeaderWindow(nFramedHeaderMs);
    }
    ~AnswerWindows() {
        if (CSessionState* state = CSessionState::GetExisting()) {
            state->SetSerialAnswerWindow(CSessionState::DEFAULT_SERIAL_ANSWER_WINDOW);
            state->SetFramedHeaderWindow(CSessionState::DEFAULT_FRAMED_HEADER_WINDOW);
        }
    }
    AnswerWindows(const AnswerWindows&) = delete;
    AnswerWindows& operator=(const AnswerWindows&) = delete;
};

// The same for a kvtdiag child process: the environment assignment that sets its windows,
// to put in front of the command. Its default is wider still: a busy machine has been seen
// to stall a process for more than a second, and a kvtdiag run has no silent exchanges
// where it would cost (tests of silence keep the library's windows).
inline constexpr int kKvtdiagAnswerWindowMs = 10000;

inline std::string KvtdiagAnswerWindows(int nMs = kKvtdiagAnswerWindowMs) {
    return "KVTDIAG_ANSWER_WINDOW=" + std::to_string(nMs);
}

}  // namespace testsupport
