// CClassBase: reference-counted base of every model node.
//
// A new object starts with no reference: its holder takes one with AddRef, and the
// Release(0) that drops the last reference deletes it. Release with a non-zero argument
// drops the reference but leaves the object alive; the node tree uses that to keep a
// node whose children are still in use elsewhere (it is deleted later, through another
// AddRef/Release(0) pair, when they go). Objects are created with new and never
// deleted directly by others: the destructor is protected.
//
// Threads: the count is atomic. Value objects and model items are referenced from the
// host's thread and from the CAN side's threads (a handler's values, the read thread's
// batches), so a plain int could lose an AddRef or delete an object twice. Only the count
// is safe to share this way: the rest of an object follows the locks of its owner.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/Export.h"

class KVTLL_EXPORT CClassBase {
public:
    CClassBase() = default;
    CClassBase(const CClassBase&) : CClassBase() {}          // a copy is a new object: no references yet
    CClassBase& operator=(const CClassBase&) { return *this; }

    virtual int AddRef();
    virtual void Release(int bKeep);
    int GetRefCount() const { return m_nRefCount.load(); }

    // Every derived object is allocated and freed here.
    static void* operator new(std::size_t size);
    static void* operator new[](std::size_t size);
    static void operator delete(void* p) noexcept;
    static void operator delete[](void* p) noexcept;

protected:
    virtual ~CClassBase();

    std::atomic<int> m_nRefCount{0};
};
