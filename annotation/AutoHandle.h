#pragma once

// Owns one file descriptor and closes it when it goes out of scope. A negative value holds none.
class AutoHandle {
public:
    explicit AutoHandle(int handle = -1) noexcept : m_handle(handle) {}
    ~AutoHandle();
    AutoHandle(const AutoHandle&) = delete;
    AutoHandle& operator=(const AutoHandle&) = delete;
    AutoHandle(AutoHandle&& other) noexcept : m_handle(other.Release()) {}
    AutoHandle& operator=(AutoHandle&& other) noexcept;

    int GetHeldHandle() const noexcept { return m_handle; }
    bool IsValid() const noexcept { return m_handle >= 0; }
    // Gives up ownership without closing.
    int Release() noexcept;
    // Closes the held descriptor now; false when close reported an error (a write may be lost).
    bool Close() noexcept;

private:
    int m_handle;
};
