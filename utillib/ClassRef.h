// CClassRef<T>: holds one counted reference on a CClassBase object, so a holder cannot
// forget to take or drop it: the reference is taken when an object is set and dropped
// when it is replaced or the holder goes. T must be complete where a holder is set,
// copied or destroyed.
#pragma once

#include <utility>

template <typename T>
class CClassRef {
public:
    CClassRef() = default;
    explicit CClassRef(T* pObject) { Reset(pObject); }
    CClassRef(const CClassRef& other) { Reset(other.m_pObject); }
    CClassRef& operator=(const CClassRef& other) {
        Reset(other.m_pObject);
        return *this;
    }
    // A move hands the reference over: the count does not change.
    CClassRef(CClassRef&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) {}
    CClassRef& operator=(CClassRef&& other) noexcept {
        if (this != &other) {
            Reset(nullptr);
            m_pObject = std::exchange(other.m_pObject, nullptr);
        }
        return *this;
    }
    ~CClassRef() { Reset(nullptr); }

    // Takes a reference on the new object before dropping the old one, so setting the
    // object held already keeps it alive.
    void Reset(T* pObject) {
        if (pObject) pObject->AddRef();
        T* pOld = m_pObject;
        m_pObject = pObject;
        if (pOld) pOld->Release(0);
    }
    T* Get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }

private:
    T* m_pObject = nullptr;
};
