// CKVTXmlNode: one node of the tree that every XML document of the library becomes.
//
// ReadXml walks the document with a CXmlReader: each child element for which the node's
// CreateNode gives a node is read by that node (recursively) and then handed to
// OnReadXmlFinish, whose answer decides whether the child is kept (AddNode), discarded,
// or was taken elsewhere. Elements without a node are skipped with their whole subtree.
// Children are held through their reference count (CClassBase).
#pragma once

#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "utillib/ClassBase.h"

class CKVTDataNode;
class CXmlReader;

class KVTLL_EXPORT CKVTXmlNode : public CClassBase {
public:
    // What OnReadXmlFinish answers for a finished child.
    enum { CHILD_DISCARD = 0, CHILD_KEEP = 1, CHILD_TAKEN = 2 };

    CKVTXmlNode() = default;
    CKVTXmlNode(const CKVTXmlNode&) = delete;
    CKVTXmlNode& operator=(const CKVTXmlNode&) = delete;

    // The node for a child element, or null to skip the element. The base accepts none.
    virtual CKVTXmlNode* CreateNode(const char16_t* pszName) const;
    // Reads a child element that needs no node of its own into this node; true when it
    // did, and CreateNode is then not asked. The base reads none.
    virtual bool ReadChildInPlace(const CString& strName, CXmlReader* pReader);
    // Reads this node's attributes and its subtree; the reader stands on this node's
    // element and is back on it afterwards.
    virtual void ReadXml(CXmlReader* pReader);
    virtual void ReadAttributes(CXmlReader* pReader);
    // CHILD_KEEP (the base) adds the child, CHILD_DISCARD drops it, any other value
    // leaves it to the subclass.
    virtual int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader);
    // Appends the child and takes a reference on it.
    virtual void AddNode(CKVTXmlNode* pChild);
    // Drops the reference on every child and empties the list.
    virtual void RemoveAllChild();
    // Takes pChild out of the list and drops the reference on it: 1, or 0 when it is not a
    // child of this node (null included).
    int RemoveChild(const CKVTXmlNode* pChild);
    // Runs after the parent is set and before the node reads itself.
    virtual void Init();
    // This node as a data node, or null. Asked for every node a model reads, where a
    // dynamic_cast cost a measurable part of the load.
    virtual CKVTDataNode* AsDataNode() { return nullptr; }

    CKVTXmlNode* GetParent() const { return m_pParent; }
    void SetParent(CKVTXmlNode* pParent) { m_pParent = pParent; }
    int GetChildCount() const { return m_arrChildren.GetSize(); }
    CKVTXmlNode* GetChildAt(int nIndex) const { return static_cast<CKVTXmlNode*>(m_arrChildren.GetAt(nIndex)); }
    const CPtrArray& GetChildren() const { return m_arrChildren; }

protected:
    ~CKVTXmlNode() override;

    CPtrArray m_arrChildren;             // CKVTXmlNode*, one reference each
    CKVTXmlNode* m_pParent = nullptr;    // not a counted reference
    int m_bOwnChildren = 1;              // the destructor releases the children

private:
    // Nesting deeper than this is not read: no real document comes near it, and a
    // hostile one must not exhaust the stack through the recursive walk.
    static constexpr int kMaxDepth = 128;
    int Depth() const;
    static void Discard(CKVTXmlNode* pChild);
};
