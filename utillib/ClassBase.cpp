#include "utillib/ClassBase.h"

#include <new>

CClassBase::~CClassBase() = default;

int CClassBase::AddRef() { return ++m_nRefCount; }

void CClassBase::Release(int bKeep) {
    if (m_nRefCount > 0) --m_nRefCount;
    if (m_nRefCount == 0 && !bKeep) delete this;
}

void* CClassBase::operator new(std::size_t size) { return ::operator new(size); }
void* CClassBase::operator new[](std::size_t size) { return ::operator new[](size); }
void CClassBase::operator delete(void* p) noexcept { ::operator delete(p); }
void CClassBase::operator delete[](void* p) noexcept { ::operator delete[](p); }
