#include "annotation/AutoHandle.h"

#include <unistd.h>

AutoHandle::~AutoHandle() {
    Close();
}

AutoHandle& AutoHandle::operator=(AutoHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = other.Release();
    }
    return *this;
}

int AutoHandle::Release() noexcept {
    const int handle = m_handle;
    m_handle = -1;
    return handle;
}

bool AutoHandle::Close() noexcept {
    if (m_handle < 0)
        return true;
    // The descriptor is gone after close even when it reports EINTR, so it is never retried.
    return ::close(Release()) == 0;
}
