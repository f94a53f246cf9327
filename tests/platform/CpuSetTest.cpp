/*
 * Checks that platform::UsableCores counts the CPUs in the process's affinity mask rather than
 * those of the machine, and that OrderedWorkPool's default thread count follows the same number.
 * NarrowedCpuSet shrinks the calling thread's mask for its lifetime and restores the saved mask in
 * its destructor, so each narrowed check is limited to one loop pass.
 */
#include "platform/CpuSet.h"
#include "platform/OrderedWorkPool.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <vector>

namespace {

// Narrows the calling thread's CPU set to its first `keep` allowed cores, and widens it again.
class NarrowedCpuSet {
public:
    // Walks CPU numbers upward and keeps the first keep CPUs that the saved mask allows. If fewer
    // are allowed, Kept reports how many were kept.
    explicit NarrowedCpuSet(int keep) {
        CPU_ZERO(&m_saved);
        // If reading the mask fails, m_ok is false, the loop keeps nothing and no narrowing is
        // attempted.
        m_ok = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (int cpu = 0; m_ok && cpu < CPU_SETSIZE && m_kept < keep; ++cpu) {
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &narrow);
                ++m_kept;
            }
        }
        m_ok = m_ok && sched_setaffinity(0, sizeof narrow, &narrow) == 0;
    }
    // Restores the saved mask even when narrowing failed; the result of the call is not checked.
    ~NarrowedCpuSet() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    NarrowedCpuSet(const NarrowedCpuSet&) = delete;
    NarrowedCpuSet& operator=(const NarrowedCpuSet&) = delete;

    bool Ok() const { return m_ok; }
    int Kept() const { return m_kept; }

private:
    cpu_set_t m_saved;
    bool m_ok = false;
    int m_kept = 0;
};

TEST(CpuSet, CountsTheCoresOfTheProcessNotOfTheMachine) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(platform::UsableCores(), unsigned(CPU_COUNT(&all)));
    // Skips any keep larger than the process's CPU count, since narrowing could not reach that
    // many.
    for (int keep : {1, 2}) {
        if (keep > CPU_COUNT(&all))
            continue;
        NarrowedCpuSet narrowed(keep);
        ASSERT_TRUE(narrowed.Ok());
        EXPECT_EQ(platform::UsableCores(), unsigned(narrowed.Kept())) << keep;
        // the pools size themselves by it
        EXPECT_EQ(OrderedWorkPool<int>::DefaultThreads(), unsigned(narrowed.Kept())) << keep;
    }
    // After each narrowed object is destroyed, the full count is back.
    EXPECT_EQ(platform::UsableCores(), unsigned(CPU_COUNT(&all)));
}

} // namespace
