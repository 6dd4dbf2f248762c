#include "utillib/ClassBase.h"

#include <new>

CClassBase::~CClassBase() = default;

int CClassBase::AddRef() { return ++m_nRefCount; }

void CClassBase::Release(int bKeep) {
    // The count never goes below zero: a Release on an object nobody holds only deletes it.
    int nCount = m_nRefCount.load();
    while (nCount > 0 && !m_nRefCount.compare_exchange_weak(nCount, nCount - 1)) {
    }
    if (nCount <= 1 && !bKeep) delete this;
}

void* CClassBase::operator new(std::size_t size) { return ::operator new(size); }
void* CClassBase::operator new[](std::size_t size) { return ::operator new[](size); }
void CClassBase::operator delete(void* p) noexcept { ::operator delete(p); }
void CClassBase::operator delete[](void* p) noexcept { ::operator delete[](p); }
