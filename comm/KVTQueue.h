// CKVTQueue: a ring of fixed-size frame slots. Each added frame goes into the slot after
// the last one written, wrapping at the end, and signals the event, so a reader that
// looks at the newest slot knows something arrived. The CAN device keeps one sized to
// its frames; frames are routed elsewhere and the ring only mirrors what it is given.
#pragma once

#include <mutex>

#include "platform/Bool.h"
#include "platform/Collections.h"
#include "platform/Sync.h"
#include "platform/Types.h"

class CKVTQueue {
public:
    CKVTQueue() = default;
    CKVTQueue(const CKVTQueue&) = delete;
    CKVTQueue& operator=(const CKVTQueue&) = delete;

    // nSlots slots of nItemSize zero bytes; the write index starts over (-1: nothing yet).
    void Initialize(int nSlots, int nItemSize);
    // Copies up to one slot's worth of pData into the next slot and sets the event;
    // false when the ring has no slots.
    bool AddItem(const BYTE* pData, int nLength);

    int GetSlotCount() const;
    // Slot of the newest frame; -1 before the first AddItem.
    int GetWriteIndex() const;
    // A copy of slot nIndex; empty when there is no such slot.
    CByteArray GetItem(int nIndex) const;
    // Manual-reset; set by every AddItem.
    CEvent& GetEvent() { return m_evtAdded; }

private:
    mutable std::mutex m_mutex;
    int m_nWriteIndex = -1;
    CArray<CByteArray, const CByteArray&> m_arrSlots;
    CEvent m_evtAdded{TRUE, FALSE};
};
