#pragma once

#include <cstdint>

// Base of objects shared by several holders; the last release deletes the object.
class CRefCount {
public:
    virtual ~CRefCount() = default;

    void AddRef() { ++m_nRefCount; }
    void Release() {
        if (--m_nRefCount == 0)
            delete this;
    }

    int32_t m_nRefCount = 0;
};
