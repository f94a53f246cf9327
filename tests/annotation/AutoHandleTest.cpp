/*
 * Checks that AutoHandle closes exactly the POSIX descriptor it owns and that AutoUnlock releases
 * its lock on every exit, using /dev/null descriptors and fcntl to see whether a number is still
 * open.
 */
#include "annotation/AutoHandle.h"
#include "annotation/AutoUnlock.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// F_GETFD returns -1 only for a descriptor number that is not open.
bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

int OpenNull() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

TEST(AutoHandle, ClosesWhatItHoldsAndNothingElse) {
    const int fd = OpenNull();
    ASSERT_GE(fd, 0);
    {
        AutoHandle owner(fd);
        EXPECT_EQ(owner.GetHeldHandle(), fd);
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));

    // A failed open leaves -1: nothing may be closed, least of all a descriptor that reuses a number.
    const int other = OpenNull();
    { AutoHandle failed(::open("/no/such/file", O_RDONLY)); }
    EXPECT_TRUE(IsOpen(other));
    ::close(other);
}

TEST(AutoHandle, ReleaseAndMoveHandOverOwnership) {
    const int fd = OpenNull();
    int released = -1;
    {
        AutoHandle first(fd);
        AutoHandle second(std::move(first));
        // A moved-from handle holds -1, so only second can close fd.
        EXPECT_EQ(first.GetHeldHandle(), -1);
        EXPECT_EQ(second.GetHeldHandle(), fd);
        released = second.Release();
    }
    EXPECT_EQ(released, fd);
    EXPECT_TRUE(IsOpen(fd));

    AutoHandle target(OpenNull());
    const int replaced = target.GetHeldHandle();
    // Assigning a new handle closes the one held before.
    target = AutoHandle(fd);
    EXPECT_FALSE(IsOpen(replaced));
    EXPECT_TRUE(target.Close());
    EXPECT_FALSE(IsOpen(fd));
    // Close on an already empty handle still returns true.
    EXPECT_TRUE(target.Close());
}

TEST(AutoUnlock, LeavesTheLockOnEveryPath) {
    CriticalSection section;
    auto throwing = [&] {
        AutoUnlock guard(section);
        throw 1;
    };
    EXPECT_THROW(throwing(), int);
    // try_lock succeeding shows that the throw released the lock; the adopt_lock guard below takes
    // over this lock and releases it at the end of the scope.
    EXPECT_TRUE(section.try_lock());
    {
        AutoUnlock adopted(section, std::adopt_lock);
        AutoUnlock reentered(section); // a critical section may be entered again by its holder
    }
    std::mutex plain;
    { AutoUnlock guard(plain); }
    EXPECT_TRUE(plain.try_lock());
    plain.unlock();
}
