/*
 * Get and GetExisting call through two atomic function pointers, which point at a file-local
 * fallback state until InstallOwner replaces them. The connection callback and its context are
 * copied together under their lock and called after the lock is released.
 */
#include "session/SessionState.h"

namespace {

// Until an owner is installed (a program that never links the manager) one state serves.
CSessionState& FallbackState() {
    static CSessionState state;
    return state;
}
CSessionState* FallbackExisting() { return &FallbackState(); }

std::atomic<CSessionState& (*)()> g_pfnGet{&FallbackState};
std::atomic<CSessionState* (*)()> g_pfnGetExisting{&FallbackExisting};

}  // namespace

CSessionState& CSessionState::Get() { return g_pfnGet.load(std::memory_order_acquire)(); }

CSessionState* CSessionState::GetExisting() { return g_pfnGetExisting.load(std::memory_order_acquire)(); }

void CSessionState::InstallOwner(CSessionState& (*pfnGet)(), CSessionState* (*pfnGetExisting)()) {
    // These release stores pair with the acquire loads in Get and GetExisting.
    g_pfnGet.store(pfnGet, std::memory_order_release);
    g_pfnGetExisting.store(pfnGetExisting, std::memory_order_release);
}

void CSessionState::SetHostText(int nIndex, const CString& strText) {
    if (nIndex >= 1 && nIndex <= HOST_TEXT_COUNT) m_strHostText[nIndex - 1] = strText;
}

CString CSessionState::GetHostText(int nIndex) const {
    return nIndex >= 1 && nIndex <= HOST_TEXT_COUNT ? m_strHostText[nIndex - 1] : CString();
}

void CSessionState::SetConnectionEventCallBack(ConnectionEventCallback pfn, void* pContext) {
    CScopedLock lock(m_csConnectionEvent);
    m_pfnConnectionEvent = pfn;
    m_pConnectionEventContext = pContext;
}

void CSessionState::OnConnectEvent(int nState) {
    ConnectionEventCallback pfn;
    void* context;
    {
        CScopedLock lock(m_csConnectionEvent);
        pfn = m_pfnConnectionEvent;
        context = m_pConnectionEventContext;
    }
    // Because the call happens outside the lock, the callback may itself call
    // SetConnectionEventCallBack. A callback replaced after the copy can still run once, with its
    // old context.
    if (pfn) pfn(nState, context);
}
