/*
 * Prints monotonic-clock timings to stderr, for one moment or for a scope's lifetime.
 */
#pragma once
#include <cstdio>
#include <ctime>
inline void nvStamp(const char* what)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "STAMP %lld.%06lld %s\n", (long long)now.tv_sec, (long long)now.tv_nsec / 1000, what);
}
struct NvScope
{
    /* Only the pointer is kept, so the text must outlive the scope. */
    const char* what;
    timespec start{};
    explicit NvScope(const char* w)
        : what(w)
    {
        clock_gettime(CLOCK_MONOTONIC, &start);
    }
    ~NvScope()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        /* The nanosecond part may be negative: from 1.9 s to 2.1 s it gives 1000 - 800 = 200 ms. */
        const double ms = (now.tv_sec - start.tv_sec) * 1e3 + (now.tv_nsec - start.tv_nsec) / 1e6;
        if (ms > 0.5)
            std::fprintf(stderr, "SCOPE %7.2f ms %s\n", ms, what);
    }
};
