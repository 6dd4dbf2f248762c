#include <gtest/gtest.h>

#include <cstddef>

#include "utillib/ClassBase.h"

namespace {

// Records its own destruction so the tests can see when Release deletes it.
class Tracked : public CClassBase {
public:
    explicit Tracked(bool& destroyed) : m_destroyed(destroyed) {}

protected:
    ~Tracked() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

TEST(ClassBase, ReleaseZeroDeletesOnTheLastReference) {
    bool destroyed = false;
    Tracked* p = new Tracked(destroyed);
    EXPECT_EQ(p->GetRefCount(), 0);
    EXPECT_EQ(p->AddRef(), 1);
    EXPECT_EQ(p->AddRef(), 2);
    p->Release(0);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(p->GetRefCount(), 1);
    p->Release(0);
    EXPECT_TRUE(destroyed);
}

TEST(ClassBase, ReleaseNonZeroDropsTheReferenceButKeepsTheObject) {
    bool destroyed = false;
    Tracked* p = new Tracked(destroyed);
    p->AddRef();
    p->Release(1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(p->GetRefCount(), 0);
    p->Release(7);   // no reference left: the count does not go below 0
    EXPECT_EQ(p->GetRefCount(), 0);
    EXPECT_FALSE(destroyed);
    // A later AddRef/Release(0) pair deletes the kept object.
    p->AddRef();
    p->Release(0);
    EXPECT_TRUE(destroyed);
}

TEST(ClassBase, ReleaseWithoutAReferenceDeletes) {
    bool destroyed = false;
    (new Tracked(destroyed))->Release(0);
    EXPECT_TRUE(destroyed);
}

TEST(ClassBase, ReferenceCountIsTheFirstMember) {
    // Code that shares objects with the host relies on the layout: the count follows
    // the virtual table pointer directly.
    struct Probe : CClassBase {
        std::ptrdiff_t CountOffset() const {
            return reinterpret_cast<const char*>(&m_nRefCount) - reinterpret_cast<const char*>(this);
        }
    };
    const Probe probe;
    EXPECT_EQ(probe.CountOffset(), static_cast<std::ptrdiff_t>(sizeof(void*)));
}

}  // namespace
