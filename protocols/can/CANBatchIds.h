// Model nodes of CAN whose frames answer request batches register their identifier with
// the connection's CAN data handler while a live model loads (an offline model, read
// to show a log, has no connection).
#pragma once

#include "platform/Types.h"

class CKVTDataNode;

namespace can {

// Registers wRecId when pNode's model is live and the connection has a CAN data handler.
void RegisterBatchId(const CKVTDataNode* pNode, WORD wRecId);

}  // namespace can
