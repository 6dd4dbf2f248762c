/*
 * Manages node lifetime. At the last reference, Release removes the children, and a node still
 * holding locks from attached children is kept. The Unlock that removes the last lock takes a
 * reference and releases it to finish the job. Init copies the model pointer from a data-node
 * parent, and CheckMode maps levels to internal modes.
 */
#include "model/KVTDataNode.h"

#include "session/SessionState.h"

CKVTDataNode::CKVTDataNode() {
    // Children go with the node's last reference (Release), not with its destructor:
    // a node kept alive by locks has already let them go.
    m_bOwnChildren = 0;
}

CKVTDataNode::~CKVTDataNode() = default;

void CKVTDataNode::Release(int bKeep) {
    if (GetRefCount() <= 1) {
        RemoveAllChild();
        // A node still locked passes bKeep as 1, so it survives without its children.
        if (m_nLockCount != 0) bKeep = 1;
    }
    CClassBase::Release(bKeep);
}

void CKVTDataNode::AddNode(CKVTXmlNode* pChild) {
    CKVTXmlNode::AddNode(pChild);
    if (CKVTDataNode* pData = pChild->AsDataNode()) pData->OnAttach();
}

void CKVTDataNode::Init() {
    if (const CKVTDataNode* pParent = ParentDataNode()) m_pModelParameter = pParent->m_pModelParameter;
}

int CKVTDataNode::FormatCommand(CByteArray&) { return 0; }

void CKVTDataNode::OnAttach() {}

void CKVTDataNode::OnRelease() { RemoveAllChild(); }

void CKVTDataNode::Lock() { ++m_nLockCount; }

void CKVTDataNode::Unlock() {
    if (m_nLockCount <= 0) return;   // an unbalanced unlock must not delete a live node
    if (--m_nLockCount == 0) {
        // For a node whose references are gone, AddRef brings the count to 1. This lets Release(0)
        // take its last-reference path now that no lock remains.
        AddRef();
        Release(0);
    }
}

void CKVTDataNode::ParentLock() {
    if (CKVTDataNode* pParent = ParentDataNode()) pParent->Lock();
}

void CKVTDataNode::ParentUnlock() {
    if (CKVTDataNode* pParent = ParentDataNode()) pParent->Unlock();
}

int CKVTDataNode::CheckMode(int nLevel) const { return CheckMode(nLevel, CSessionState::Get().GetInternalMode()); }

int CKVTDataNode::CheckMode(int nLevel, int nMode) {
    switch (nLevel) {
    case 0: return nMode == 0 || nMode == 2;
    case 1: return nMode == 0 || nMode == 1 || nMode == 2;
    case 2: return nMode == 2;
    default: return 0;
    }
}

CKVTDataNode* CKVTDataNode::ParentDataNode() const { return m_pParent ? m_pParent->AsDataNode() : nullptr; }
