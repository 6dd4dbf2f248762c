// CKVTDataNode: the tree node of the model classes.
//
// Adds the model a node belongs to (inherited from the parent in Init), the internal-mode
// visibility test, the request hook, and a lock count. Items lock their parent while
// they are attached, so a list or group stays in memory while any of its items is still
// held elsewhere, even after the list's own last reference went; the last item's
// destruction then deletes it.
#pragma once

#include "model/KVTXmlNode.h"
#include "platform/Collections.h"
#include "platform/Export.h"

class CModelParameter;

class KVTLL_EXPORT CKVTDataNode : public CKVTXmlNode {
public:
    CKVTDataNode();

    // The last reference first releases the children; a node still locked by items is
    // then kept (see Unlock).
    void Release(int bKeep) override;
    // The base's AddNode, then the child's OnAttach.
    void AddNode(CKVTXmlNode* pChild) override;
    // Inherits the parent's model.
    void Init() override;

    // Request bytes of the node; 0 when it carries no request.
    virtual int FormatCommand(CByteArray& command);
    // Called when the node is added to its parent; items lock the parent here.
    virtual void OnAttach();
    CKVTDataNode* AsDataNode() override { return this; }
    virtual void OnRelease();

    CModelParameter* GetModelParameter() { return m_pModelParameter; }
    const CModelParameter* GetModelParameter() const { return m_pModelParameter; }
    void SetModelParameter(CModelParameter* pModel) { m_pModelParameter = pModel; }

    void Lock();
    // The unlock that removes the last lock deletes a node that has no reference left.
    void Unlock();
    void ParentLock();
    void ParentUnlock();
    int GetLockCount() const { return m_nLockCount; }

    // 1 when an item of level nLevel is visible in the manager's internal mode.
    int CheckMode(int nLevel) const;
    // The visibility rule itself: level 0 in modes 0 and 2, level 1 in every mode,
    // level 2 only in mode 2, other levels never.
    static int CheckMode(int nLevel, int nMode);

protected:
    ~CKVTDataNode() override;

    int m_nLockCount = 0;
    CModelParameter* m_pModelParameter = nullptr;   // not a counted reference

private:
    CKVTDataNode* ParentDataNode() const;
};
