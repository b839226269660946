#pragma once

// Processor hint inside polling and retry loops: frees the core's pipeline for its sibling, saves power and
// spaces out retries on a contended line.

inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}
