/*
 * Checks the reference-counted XML node tree: TestNode, a CKVTDataNode, counts live instances in
 * g_liveNodes and appends its "n" attribute to g_log as it reads, so a test sees which elements
 * were read, which children a parent kept, discarded or handed off, and when nodes die. CreateNode
 * picks the child type by element name, TestItem locks its parent while attached, and
 * OnReadXmlFinish settles "Refused" and "Taken" children. The fixture clears both globals and
 * demands zero live nodes at teardown, so each test must release all it made. The CheckMode tests
 * cover visibility by level and internal mode.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/LogicalManager.h"
#include "support/TempInstallation.h"
#include "model/KVTDataNode.h"
#include "model/KVTXmlNode.h"
#include "utillib/XmlReader.h"

namespace {

// Every test node counts itself, so the tests see exactly when nodes go.
int g_liveNodes = 0;
// Each name is followed by one space, so three nodes log as "a b c " with a trailing space; SetUp
// empties it before each fixture test.
CString g_log;   // names read, in reading order

// Node whose children are TestNode or TestItem as CreateNode chooses; its public fields let the
// tests inspect what each node read.
class TestNode : public CKVTDataNode {
public:
    // Paired with the decrement in the protected destructor, so the counter shows both leaks and
    // nodes destroyed too often.
    TestNode() { ++g_liveNodes; }

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    // Runs once per element and records the model pointer as it is at this moment, so
    // ModelPointerIsInheritedBeforeTheNodeReadsItself can show the parent passed it on before the
    // child read its own attributes.
    void ReadAttributes(CXmlReader* pReader) override {
        m_strName = pReader->GetAttribute(u"n");
        m_pModelSeenWhileReading = GetModelParameter();
        g_log += m_strName + u" ";
    }
    // Called after a child and its subtree were read: "Refused" returns CHILD_DISCARD and the tree
    // destroys the child, "Taken" returns CHILD_TAKEN so the child is not added, and any other
    // name goes to the base class, which adds it as a child.
    int OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) override {
        const CString name(pszName);
        if (name == CString(u"Refused")) return CHILD_DISCARD;
        if (name == CString(u"Taken")) {
            // The extra reference keeps the taken node alive once the reader lets go of it;
            // OnRelease hands it back.
            m_pTaken = static_cast<TestNode*>(pChild);
            m_pTaken->AddRef();
            return CHILD_TAKEN;
        }
        return CKVTDataNode::OnReadXmlFinish(pszName, pChild, pReader);
    }
    // Drops the taken node's reference and clears the pointer, so a second call releases nothing;
    // ChildTakenElsewhereIsNeitherAddedNorDestroyed calls it directly before releasing the root.
    void OnRelease() override {
        if (m_pTaken) m_pTaken->Release(0);
        m_pTaken = nullptr;
        CKVTDataNode::OnRelease();
    }

    // The cast holds because CreateNode only ever builds TestNode or TestItem children.
    TestNode* Child(int i) const { return static_cast<TestNode*>(GetChildAt(i)); }

    CString m_strName;
    CModelParameter* m_pModelSeenWhileReading = nullptr;
    TestNode* m_pTaken = nullptr;

protected:
    // Protected, so no outside code can delete a node directly; the count drops only when the tree
    // destroys it.
    ~TestNode() override { --g_liveNodes; }
};

// An item: locks its parent while attached, as the model's item classes do.
class TestItem : public TestNode {
public:
    // Each attached item adds one lock to its parent, so a group's lock count equals its attached
    // items, as the first test checks with 2 for two items.
    void OnAttach() override { ParentLock(); }

protected:
    // The lock is given back only when the item itself is destroyed, so a held item keeps a
    // released list alive, as ListReleasedWhileAnItemIsHeldStaysUntilTheLastItemGoes shows.
    ~TestItem() override { ParentUnlock(); }
};

// Null for any other name, such as "Unknown", makes the reader skip that element with its whole
// subtree and go on with the next sibling.
CKVTXmlNode* TestNode::CreateNode(const char16_t* pszName) const {
    const CString name(pszName);
    if (name == CString(u"Item")) return new TestItem();
    // "Refused" and "Taken" are built as plain nodes and read in full, and only then does their
    // parent's OnReadXmlFinish decide their fate.
    if (name == CString(u"Group") || name == CString(u"Refused") || name == CString(u"Taken")) return new TestNode();
    return nullptr;
}

class NodeTreeTest : public ::testing::Test {
protected:
    // Both globals are shared by every test; clearing them here keeps one test's counts and log
    // out of the next.
    void SetUp() override {
        g_liveNodes = 0;
        g_log.Empty();
    }
    // Zero catches both leaks (count above zero) and releases of an already destroyed node (count
    // below zero).
    void TearDown() override { EXPECT_EQ(g_liveNodes, 0) << "nodes leaked or released too often"; }

    // Reads xml into a new root that holds one reference.
    TestNode* Read(const std::string& xml, CModelParameter* pModel = nullptr) {
        // The reader is put on the Root element before the root node reads it; the root's AddRef
        // gives the caller the one reference it must release.
        CXmlReader reader;
        EXPECT_TRUE(reader.OpenMemory(xml.data(), xml.size()));
        EXPECT_TRUE(reader.SetFirstChild());
        auto* root = new TestNode();
        root->AddRef();
        // Set before ReadXml so each child can inherit the model as it is created.
        root->SetModelParameter(pModel);
        root->ReadXml(&reader);
        CString name;
        reader.GetNodeName(name);
        EXPECT_EQ(name, CString(u"Root")) << "the walk ends on the element it started from";
        return root;
    }
};

// With "Unknown" skipped, "u", "hidden", "x" and "u2" never reach the log, yet i2, after the
// skipped subtree, is still read and parented to g1.
TEST_F(NodeTreeTest, UnknownElementIsSkippedWithItsSubtreeAndTheNextSiblingIsRead) {
    TestNode* root = Read(
        "<Root n='root'>"
        "  <Group n='g1'><Item n='i1'/><Unknown n='u'><Group n='hidden'><Item n='x'/></Group></Unknown><Item n='i2'/></Group>"
        "  <Unknown n='u2'/>"
        "  <Group n='g2'/>"
        "</Root>");
    EXPECT_EQ(g_log, CString(u"root g1 i1 i2 g2 "));
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->Child(0)->m_strName, CString(u"g1"));
    EXPECT_EQ(root->Child(1)->m_strName, CString(u"g2"));
    ASSERT_EQ(root->Child(0)->GetChildCount(), 2);
    EXPECT_EQ(root->Child(0)->Child(1)->m_strName, CString(u"i2"));
    EXPECT_EQ(root->Child(0)->Child(1)->GetParent(), root->Child(0));
    EXPECT_EQ(root->Child(0)->GetRefCount(), 1) << "the parent holds the one reference";
    EXPECT_EQ(root->Child(0)->GetLockCount(), 2) << "one lock per attached item";
    root->Release(0);
}

// The log holds "r ri rg rgi", so the refused element is read in full before it is refused; of the
// seven nodes only root, a and b remain, the three live nodes checked below.
TEST_F(NodeTreeTest, ChildRefusedByOnReadXmlFinishIsDestroyedWithItsSubtree) {
    TestNode* root = Read(
        "<Root n='root'><Group n='a'/><Refused n='r'><Item n='ri'/><Group n='rg'><Item n='rgi'/></Group></Refused>"
        "<Group n='b'/></Root>");
    EXPECT_EQ(g_log, CString(u"root a r ri rg rgi b "));
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->Child(0)->m_strName, CString(u"a"));
    EXPECT_EQ(root->Child(1)->m_strName, CString(u"b"));
    EXPECT_EQ(g_liveNodes, 3) << "the refused node and everything below it are gone";
    root->Release(0);
}

// Three live nodes: root, t and ti; t survives through the reference m_pTaken holds and keeps its
// own child.
TEST_F(NodeTreeTest, ChildTakenElsewhereIsNeitherAddedNorDestroyed) {
    TestNode* root = Read("<Root n='root'><Taken n='t'><Item n='ti'/></Taken></Root>");
    EXPECT_EQ(root->GetChildCount(), 0);
    ASSERT_NE(root->m_pTaken, nullptr);
    EXPECT_EQ(root->m_pTaken->GetChildCount(), 1);
    EXPECT_EQ(g_liveNodes, 3);
    // Releases t, and with it ti, before the root goes, since nothing else gives back the
    // reference m_pTaken holds.
    root->OnRelease();
    root->Release(0);
}

TEST_F(NodeTreeTest, ModelPointerIsInheritedBeforeTheNodeReadsItself) {
    // Any non-null address serves as a marker here, since only pointer equality is checked.
    CModelParameter* model = reinterpret_cast<CModelParameter*>(&g_liveNodes);   // never dereferenced
    TestNode* root = Read("<Root n='root'><Group n='g'><Item n='i'/></Group></Root>", model);
    TestNode* item = root->Child(0)->Child(0);
    EXPECT_EQ(root->Child(0)->m_pModelSeenWhileReading, model);
    EXPECT_EQ(item->m_pModelSeenWhileReading, model);
    EXPECT_EQ(item->GetModelParameter(), model);
    root->Release(0);
}

// Trace: releasing the root destroys root and the free item i2, leaving list, i1 and i3 (3 live),
// the list with reference count 0 but two locks; releasing i1 leaves 2 live and one lock;
// releasing i3 removes the last lock and the list goes too.
TEST_F(NodeTreeTest, ListReleasedWhileAnItemIsHeldStaysUntilTheLastItemGoes) {
    TestNode* root = Read("<Root n='root'><Group n='list'><Item n='i1'/><Item n='i2'/><Item n='i3'/></Group></Root>");
    TestNode* list = root->Child(0);
    TestNode* held1 = list->Child(0);
    TestNode* held3 = list->Child(2);
    held1->AddRef();   // e.g. value objects that hold their item
    held3->AddRef();

    root->Release(0);   // the whole tree's last reference
    EXPECT_EQ(g_liveNodes, 3) << "root and the free item i2 are gone; the list stays for its items";
    EXPECT_EQ(list->GetRefCount(), 0);
    EXPECT_EQ(list->GetLockCount(), 2);
    EXPECT_EQ(list->GetChildCount(), 0) << "the list let its children go";
    EXPECT_EQ(held1->GetParent(), list) << "the item can still reach its list";
    EXPECT_EQ(held1->m_strName, CString(u"i1"));

    held1->Release(0);
    EXPECT_EQ(g_liveNodes, 2);
    EXPECT_EQ(list->GetLockCount(), 1);
    held3->Release(0);
    EXPECT_EQ(g_liveNodes, 0) << "the last item took the list with it";
}

// Trace: two references and a lock; Release(0) leaves one reference; Unlock with a reference left
// deletes nothing, the unbalanced second Unlock is ignored, and Release(1) drops the last
// reference yet keeps the node; the final AddRef and Release(0) destroy it so TearDown sees zero.
TEST_F(NodeTreeTest, LockedNodeKeepsItsReferenceCountRules) {
    auto* node = new TestNode();
    node->AddRef();
    node->AddRef();
    node->Lock();
    node->Release(0);
    EXPECT_EQ(g_liveNodes, 1);
    node->Unlock();   // still referenced: unlocking must not delete it
    EXPECT_EQ(g_liveNodes, 1);
    node->Unlock();   // unbalanced: ignored
    EXPECT_EQ(g_liveNodes, 1);
    node->Release(1);   // last reference, kept on request
    EXPECT_EQ(g_liveNodes, 1);
    node->AddRef();
    node->Release(0);
}

// 100000 nested groups are read without running out of stack; the checks only bound how many
// levels the tree kept, more than 10 and fewer than the depth, and require that the reader still
// reaches the sibling "after" as the root's second child.
TEST_F(NodeTreeTest, DeepNestingDoesNotExhaustTheStack) {
    std::string xml = "<Root n='root'>";
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) xml += "<Group>";
    for (int i = 0; i < depth; ++i) xml += "</Group>";
    xml += "<Group n='after'/></Root>";
    TestNode* root = Read(xml);
    int levels = 0;
    // Follows the first child down to count how many levels were kept.
    for (TestNode* node = root; node->GetChildCount() > 0; node = node->Child(0)) ++levels;
    EXPECT_GT(levels, 10);
    EXPECT_LT(levels, depth);
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->Child(1)->m_strName, CString(u"after"));
    root->Release(0);
}

// One row per level: visibleInMode[m] is the expected CheckMode(level, m).
struct ModeCase {
    int level;
    int visibleInMode[3];   // modes 0, 1, 2
};

TEST(CheckMode, VisibilityByLevelAndInternalMode) {
    // Read by column: level 1 shows in every mode, level 0 in modes 0 and 2, level 2 only in mode
    // 2, and levels 3 and -1 in none.
    const ModeCase cases[] = {
        {0, {1, 0, 1}},
        {1, {1, 1, 1}},
        {2, {0, 0, 1}},
        {3, {0, 0, 0}},
        {-1, {0, 0, 0}},
    };
    for (const ModeCase& c : cases)
        for (int mode = 0; mode < 3; ++mode)
            EXPECT_EQ(CKVTDataNode::CheckMode(c.level, mode), c.visibleInMode[mode])
                << "level " << c.level << " mode " << mode;
    EXPECT_EQ(CKVTDataNode::CheckMode(1, 7), 0) << "an unknown mode shows nothing";
}

// The mode comes from the manager, which reads the access code of the installation.
TEST(CheckMode, FollowsTheManagersInternalMode) {
    // This test is not a NodeTreeTest, so it clears the counter itself before checking it at the
    // end.
    g_liveNodes = 0;
    TempInstallation install;
    // The file gives the manager what it needs to turn a stored text into a mode; the cases below
    // map no stored text to mode 1 and the two codes to modes 0 and 2.
    install.WriteFile("EnvironmentalSettings.ini",
                      "[InternalMode]\nScrambleKey=5A\nCodePositions=1,4\nLevel0Code=K7\nLevel2Code=Q3\n");
    struct Case {
        const char16_t* code;   // null: none stored
        int mode;
    };
    const Case cases[] = {{nullptr, 1}, {u"AK9X7", 0}, {u"AQ9X3", 2}};
    for (const Case& c : cases) {
        // Only cases with a code store a registry text, the result of DecryptText on that code;
        // the null case runs first, before this test has stored anything.
        if (c.code)
            TempInstallation::SetRegText(HKEY_LOCAL_MACHINE, CLogicalManager::PRODUCT_REG_KEY, u"Internal Mode",
                                         CLogicalManager::DecryptText(c.code, 0x5A));
        // Deleting the existing instance makes GetInstance build a new manager, which determines
        // the mode anew for each case.
        delete CLogicalManager::GetExistingInstance();
        ASSERT_EQ(CLogicalManager::GetInstance()->GetInternalMode(), c.mode);
        // A fresh node per case; its one-argument CheckMode must agree with the static one for the
        // manager's current mode at every level, and level 1 shows in all modes.
        auto* node = new TestNode();
        for (int level = -1; level <= 3; ++level)
            EXPECT_EQ(node->CheckMode(level), CKVTDataNode::CheckMode(level, c.mode)) << "level " << level;
        EXPECT_EQ(node->CheckMode(1), 1);
        node->Release(0);
    }
    EXPECT_EQ(g_liveNodes, 0);
}

}  // namespace
