/*
 * Holds a list of owed-answer entries, each with a copy of the request, its matcher, a count and
 * an end tick. Expect adds entries; Take drops expired ones, then spends one answer of the first
 * entry whose matcher accepts the frame.
 */
#include "comm/CANLateAnswers.h"

#include <algorithm>

void CCANLateAnswers::Expect(const CByteArray& request, CCANMessage::Matcher pfnMatcher, int nOwed, DWORD dwUntil) {
    if (nOwed <= 0 || !pfnMatcher) return;
    SOwed& owed = m_owed.emplace_back();
    owed.request.Copy(request);
    owed.pfnMatcher = pfnMatcher;
    owed.nLeft = nOwed;
    owed.dwUntil = dwUntil;
}

bool CCANLateAnswers::Take(const CByteArray& frame, DWORD dwNow) {
    // Ticks wrap: an entry is over once its end lies behind now.
    std::erase_if(m_owed, [dwNow](const SOwed& owed) { return static_cast<int>(dwNow - owed.dwUntil) > 0; });
    const auto it = std::find_if(m_owed.begin(), m_owed.end(),
                                 [&frame](const SOwed& owed) { return owed.pfnMatcher(owed.request, frame) != 0; });
    if (it == m_owed.end()) return false;
    if (--it->nLeft <= 0) m_owed.erase(it);
    return true;
}
