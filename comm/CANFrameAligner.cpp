/*
 * Keeps port bytes in a fixed buffer between a read index and a write index. The reader writes at
 * WritePosition and Commits, and TakeFrame consumes whole frames from the read index.
 * WritePosition compacts the unread rest to the front so free space stays at the end.
 */
#include "comm/CANFrameAligner.h"

#include <cstring>

bool CCANFrameAligner::TakeFrame(BYTE* pFrame) {
    while (m_nEnd - m_nStart >= FRAME_SIZE) {
        const BYTE* p = m_buffer + m_nStart;
        if (p[0] == FRAME_START && p[FRAME_SIZE - 1] == FRAME_END) {
            std::memcpy(pFrame, p, FRAME_SIZE);
            m_nStart += FRAME_SIZE;
            return true;
        }
        // Example: bytes 0 and 12 are not both markers, byte 5 is 0x04 and byte 6 is 0x01, so skip
        // becomes 6 and the next check starts at that 0x01.
        int skip = FRAME_SIZE;
        for (int i = 0; i < FRAME_SIZE - 1; ++i) {
            if (p[i] == FRAME_END && p[i + 1] == FRAME_START) {
                skip = i + 1;
                break;
            }
        }
        m_nStart += skip;
    }
    return false;
}

BYTE* CCANFrameAligner::WritePosition() {
    // Move the unread rest to the front; between frames it is less than one frame.
    if (m_nStart > 0) {
        const int rest = m_nEnd - m_nStart;
        std::memmove(m_buffer, m_buffer + m_nStart, static_cast<size_t>(rest));
        m_nStart = 0;
        m_nEnd = rest;
    }
    return m_buffer + m_nEnd;
}
