// ICANFrameSink: where the CAN read thread hands the frames it does not serve itself.
// The connection-wide CAN data handler implements it: it keeps the newest broadcast
// frame of each identifier it knows, tells which identifiers answer request batches,
// hears when the link goes up or down, and runs its periodic clean-up while the read
// thread runs.
//
// Threads: StoreAutoResponse, IsMessageQueueId and SetConnected(0) come from the read
// thread; SetConnected(1) and EnableTimer from the thread that drives the device. The
// sink must outlive the read thread (stop it with EnableReadThread(0) first).
#pragma once

#include "platform/Collections.h"

class ICANFrameSink {
public:
    virtual ~ICANFrameSink() = default;
    // Takes a broadcast frame (13 bytes): non-zero when its identifier is one the sink
    // keeps, 0 when the frame is left to the transport.
    virtual int StoreAutoResponse(CByteArray& frame) = 0;
    // Non-zero when the frame's identifier is one that answers request batches.
    virtual int IsMessageQueueId(CByteArray& frame) = 0;
    // The link is up (1) or down (0); link loss is reported on every failing read.
    virtual void SetConnected(int bConnected) = 0;
    // Starts (1) or stops (0) the sink's periodic work along with the read thread.
    virtual void EnableTimer(int bEnable) = 0;
};
