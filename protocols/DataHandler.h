// CDataHandler: the connection-wide data handler the manager creates for the target
// protocol. The serial protocols use it as it is; CAN keeps its broadcast frames in it
// (CCANDataHandler).
//
// The handler of the current connection is also published here, so that model nodes of
// a model being loaded for that connection can tell it about themselves (the CAN nodes
// register the identifiers of their answers).
#pragma once

#include <atomic>

#include "platform/Collections.h"

class CDataHandler {
public:
    CDataHandler() = default;
    virtual ~CDataHandler() = default;
    CDataHandler(const CDataHandler&) = delete;
    CDataHandler& operator=(const CDataHandler&) = delete;

    // The model of the connection was loaded.
    virtual void OnModelLoaded() {}
    // Forgets every kept broadcast frame.
    virtual void ClearAutoResponses() {}
    // Takes a broadcast frame: non-zero when kept.
    virtual int StoreAutoResponse(CByteArray&) { return 0; }

    // The handler of the current connection (not owned), or null. Its owner installs it
    // before the model is loaded and removes it before deleting it.
    static CDataHandler* GetConnectionHandler() { return ms_pConnectionHandler.load(std::memory_order_acquire); }
    static void SetConnectionHandler(CDataHandler* pHandler) {
        ms_pConnectionHandler.store(pHandler, std::memory_order_release);
    }

private:
    static inline std::atomic<CDataHandler*> ms_pConnectionHandler{nullptr};
};
