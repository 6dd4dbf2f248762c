/*
 * Keeps a ring of equal-sized byte slots under one mutex. Initialize fills the ring with zeroed
 * slots and resets the write index, AddItem advances the index and overwrites that slot, and the
 * getters copy state out under the same lock.
 */
#include "comm/KVTQueue.h"

#include <algorithm>
#include <cstring>

void CKVTQueue::Initialize(int nSlots, int nItemSize) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrSlots.RemoveAll();
    CByteArray zero;
    zero.SetSize(nItemSize);
    for (int i = 0; i < nSlots; ++i) m_arrSlots.Add(zero);
    m_nWriteIndex = -1;
}

bool CKVTQueue::AddItem(const BYTE* pData, int nLength) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_arrSlots.IsEmpty()) return false;
        // The index wraps: with 3 slots it goes -1, 0, 1, 2, 0, and so on.
        m_nWriteIndex = m_nWriteIndex + 1 >= m_arrSlots.GetSize() ? 0 : m_nWriteIndex + 1;
        CByteArray& slot = m_arrSlots[m_nWriteIndex];
        // Longer input is cut to the slot size; shorter input leaves the slot's old tail bytes in
        // place.
        const int n = std::clamp(nLength, 0, slot.GetSize());
        if (n > 0) std::memcpy(slot.GetData(), pData, static_cast<size_t>(n));
    }
    // Set after the lock is released; the slot is already written when a waiter wakes.
    m_evtAdded.SetEvent();
    return true;
}

int CKVTQueue::GetSlotCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrSlots.GetSize();
}

int CKVTQueue::GetWriteIndex() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nWriteIndex;
}

CByteArray CKVTQueue::GetItem(int nIndex) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nIndex < 0 || nIndex >= m_arrSlots.GetSize()) return CByteArray();
    return m_arrSlots[nIndex];
}
