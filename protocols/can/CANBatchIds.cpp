/*
 * Registers a CAN batch identifier with the connection's CAN data handler, skipping offline models
 * and connections with another handler.
 */
#include "protocols/can/CANBatchIds.h"

#include "model/KVTDataNode.h"
#include "model/ModelParameter.h"
#include "protocols/can/CANDataHandler.h"

namespace can {

void RegisterBatchId(const CKVTDataNode* pNode, WORD wRecId) {
    const CModelParameter* pModel = pNode ? pNode->GetModelParameter() : nullptr;
    // A null node is treated like an offline model.
    if (!pModel || pModel->IsOffline()) return;
    if (auto* pHandler = dynamic_cast<CCANDataHandler*>(CDataHandler::GetConnectionHandler()))
        pHandler->RegisterMessageQueueId(wRecId);
}

}  // namespace can
