// CCANFrameAligner: cuts the bytes read from the port into 13-byte CAN frames
// (0x01 ... 0x04), realigning when the stream is out of step: it may start in the middle
// of a frame, or noise may come between frames.
//
// Realigning: 13 bytes without both markers are not a frame; the next frame is taken to
// start behind the first end marker in them that a start marker follows. Without such a
// pair the 13 bytes are dropped. Whatever follows is checked like any frame, so a marker
// pair inside a payload cannot slip a misaligned frame through.
//
// The port is read straight into the aligner's buffer (WritePosition, FreeSpace, Commit);
// the reader decides how much each read takes. Not thread-safe: one reader.
#pragma once

#include "platform/Types.h"

class CCANFrameAligner {
public:
    static constexpr int FRAME_SIZE = 13;
    static constexpr BYTE FRAME_START = 0x01;
    static constexpr BYTE FRAME_END = 0x04;
    static constexpr int BUFFER_SIZE = 8192;

    // Takes the next whole frame into pFrame (FRAME_SIZE bytes): false when the buffered
    // bytes hold none yet.
    bool TakeFrame(BYTE* pFrame);

    int Buffered() const { return m_nEnd - m_nStart; }
    // Where the next port bytes go, and how many fit; at least a frame's worth once the
    // buffered bytes hold no whole frame.
    BYTE* WritePosition();
    int FreeSpace() const { return BUFFER_SIZE - m_nEnd; }
    // nCount bytes were written at WritePosition.
    void Commit(int nCount) { m_nEnd += nCount; }

private:
    BYTE m_buffer[BUFFER_SIZE];
    int m_nStart = 0;
    int m_nEnd = 0;
};
