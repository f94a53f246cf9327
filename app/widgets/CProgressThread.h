#pragma once

#include "annotation/STDThread.h"

#include <atomic>
#include <cstdint>

// Called once per step with the indexes 0 to N-1 in order, and once more with -1 when the run
// stopped before the last step. Runs on the worker thread.
using ProgressStepCallback = void (*)(std::intptr_t userData, int32_t step);

// Runs a job as a fixed number of steps, one callback call each, and stops between steps when asked.
class CProgressThread : public STDThread {
public:
    CProgressThread() = default;
    ~CProgressThread() override;

    int Run() override;
    // Asks the run to start no further step.
    void RequestStop();
    int Stop() override;

    ProgressStepCallback m_callback = nullptr;
    std::intptr_t m_userData = 0;
    std::atomic<int32_t> m_stop{0};
    int32_t m_nSteps = 0;
    std::atomic<int32_t> m_nCurrent{0};
};
