#pragma once

// Processor hints. Inside polling and retry loops: frees the core's pipeline for its sibling, saves power and
// spaces out retries on a contended line.

inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// Processor hint before a compare-exchange on a shared line: fetch the line for writing at once rather than
// shared for the read before the exchange and then again for the exchange (a no-op where unsupported).
inline void PrefetchForWrite(const void* address)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address, 1);
#endif
}
