// CHandlerProgress: the callback through which a protocol handler reports its progress to
// the page that created it (code, data word, the page's context).
#pragma once

class CHandlerProgress {
public:
    using ProgressCallback = void (*)(int nCode, void* pData, void* pContext);

    void SetProgressCallback(ProgressCallback pfn, void* pContext) {
        m_pfnProgress = pfn;
        m_pProgressContext = pContext;
    }

protected:
    void Progress(int nCode, void* pData) const {
        if (m_pfnProgress) m_pfnProgress(nCode, pData, m_pProgressContext);
    }

private:
    ProgressCallback m_pfnProgress = nullptr;
    void* m_pProgressContext = nullptr;
};
