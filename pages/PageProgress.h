// CPageProgress: how every page reports to the host while it works.
//
// The host passes a callback and a context with each page operation; the page calls
// callback(code, data, context) on the thread that called the operation, before the
// operation returns. What the data word is depends on the code, as each page lists: a
// record the host owns from then on, a count or flag carried in the pointer's bits
// (SendCount, read back with CountOf), or a pointer to an integer 0 (SendFlag). Every
// operation that starts ends with its page's end code, whatever happened on the way, so
// a host waiting for it never waits in vain.
//
// Reading from the ECU accepts a null callback and then reports nothing; an offline
// reader needs one (it has nothing else to give its records to).
#pragma once

#include <cstdint>

class CPageProgress {
public:
    using Callback = void (*)(int nCode, void* pData, void* pContext);

    CPageProgress(Callback pfn, void* pContext) : m_pfn(pfn), m_pContext(pContext) {}

    bool IsSet() const { return m_pfn != nullptr; }
    // For handing the host's callback on to a data handler.
    Callback GetCallback() const { return m_pfn; }
    void* GetContext() const { return m_pContext; }
    void Send(int nCode, void* pData) const {
        if (m_pfn) m_pfn(nCode, pData, m_pContext);
    }
    void SendCount(int nCode, int nCount) const {
        Send(nCode, reinterpret_cast<void*>(static_cast<intptr_t>(nCount)));
    }
    // A pointer to an integer 0, valid during the call.
    void SendFlag(int nCode) const {
        int nZero = 0;
        Send(nCode, &nZero);
    }

    // The count a data word of SendCount carries.
    static int CountOf(void* pData) { return static_cast<int>(reinterpret_cast<intptr_t>(pData)); }

private:
    Callback m_pfn;
    void* m_pContext;
};
