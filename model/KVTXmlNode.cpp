#include "model/KVTXmlNode.h"

#include <utility>

#include "utillib/XmlReader.h"

CKVTXmlNode::~CKVTXmlNode() {
    if (m_bOwnChildren) RemoveAllChild();
}

CKVTXmlNode* CKVTXmlNode::CreateNode(const char16_t*) const { return nullptr; }

bool CKVTXmlNode::ReadChildInPlace(const CString&, CXmlReader*) { return false; }

void CKVTXmlNode::ReadAttributes(CXmlReader*) {}

int CKVTXmlNode::OnReadXmlFinish(const char16_t*, CKVTXmlNode*, CXmlReader*) { return CHILD_KEEP; }

void CKVTXmlNode::Init() {}

void CKVTXmlNode::ReadXml(CXmlReader* pReader) {
    ReadAttributes(pReader);
    if (Depth() >= kMaxDepth || !pReader->SetFirstChild()) return;
    CString name;
    do {
        pReader->GetNodeName(name);
        if (ReadChildInPlace(name, pReader)) continue;
        CKVTXmlNode* pChild = CreateNode(name);
        if (!pChild) continue;   // skipped with its subtree: the walk never enters it
        pChild->m_pParent = this;
        pChild->Init();
        pChild->ReadXml(pReader);
        const int result = OnReadXmlFinish(name, pChild, pReader);
        if (result == CHILD_KEEP)
            AddNode(pChild);
        else if (result == CHILD_DISCARD)
            Discard(pChild);
    } while (pReader->Next());
}

void CKVTXmlNode::AddNode(CKVTXmlNode* pChild) {
    m_arrChildren.Add(pChild);
    pChild->AddRef();
}

void CKVTXmlNode::RemoveAllChild() {
    // The list is taken over first: releasing a child can come back here (a child's
    // destruction unlocks and may release this node), and must then find nothing left.
    CPtrArray children;
    std::swap(children.vector(), m_arrChildren.vector());
    for (void* child : children) static_cast<CKVTXmlNode*>(child)->Release(0);
}

int CKVTXmlNode::RemoveChild(const CKVTXmlNode* pChild) {
    for (int i = 0; pChild && i < GetChildCount(); ++i) {
        if (GetChildAt(i) != pChild) continue;
        CKVTXmlNode* pRemoved = GetChildAt(i);
        m_arrChildren.RemoveAt(i);
        pRemoved->m_pParent = nullptr;
        pRemoved->Release(0);
        return 1;
    }
    return 0;
}

int CKVTXmlNode::Depth() const {
    int depth = 0;
    for (const CKVTXmlNode* node = m_pParent; node; node = node->m_pParent) ++depth;
    return depth;
}

void CKVTXmlNode::Discard(CKVTXmlNode* pChild) {
    // Destroyed now, together with its own subtree, unless something else took a
    // reference on it meanwhile: one reference of our own, released at once.
    pChild->m_pParent = nullptr;
    pChild->AddRef();
    pChild->Release(0);
}
