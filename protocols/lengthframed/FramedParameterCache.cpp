/*
 * Keeps each checked parameter answer under its command code and PPID, so Read asks the ECU only
 * on a miss and decodes later items of that PPID from the kept bytes until Clear.
 */
#include "protocols/lengthframed/FramedParameterCache.h"

#include "protocols/lengthframed/FramedExchange.h"
#include "protocols/lengthframed/FramedParameterItem.h"
#include "session/SessionState.h"

long long CFramedParameterCache::Read(const CFramedValue& value) {
    // E.g. CC 0x21 and PPID 0x05 give key 0x2105.
    const WORD wKey = static_cast<WORD>(value.GetCommandCode() << 8 | value.m_byPpid);
    auto it = m_answers.find(wKey);
    if (it == m_answers.end()) {
        BYTE answer[framed::ANSWER_BUFFER_SIZE] = {};
        const int length = framed::Ask(value.GetCommandCode(), value.m_byPpid, answer, framed::ANSWER_BUFFER_SIZE,
                                       framed::Echo::CommandAndParameter, framed::DATA_OFFSET + 1);
        // A failed ask stores nothing, so the next Read asks again.
        if (length < 0) return -1;
        it = m_answers.emplace(wKey, std::vector<BYTE>(answer, answer + length)).first;
    }
    DWORD dwValue = 0;
    if (!value.DecodeValue(it->second.data(), static_cast<int>(it->second.size()), dwValue)) {
        CSessionState::Get().SetErrorCode(-1);
        return -1;
    }
    return dwValue;
}
