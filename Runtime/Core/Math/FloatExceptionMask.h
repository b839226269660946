#pragma once

// Masks every floating-point exception for a scope. Code that divides by
// values it cannot vouch for (projections of degenerate boxes, inverses of
// singular matrices) runs with all six exceptions of the SSE control
// register masked, so that it gets infinities and NaNs instead of traps.
// The scope saves the six exception-mask bits (0x1F80) as they were,
// masks all six, and on leaving restores only those bits: rounding, the
// flush modes and the sticky flags stay as the scope's code left them.
//
// Threading: the control register is per thread; a scope belongs to the
// thread that opened it.

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define ORVEX_HAS_SSE_CONTROL 1
#else
#define ORVEX_HAS_SSE_CONTROL 0
#endif

class ScopedFloatExceptionMask
{
public:
    static constexpr uint32_t kMaskBits = 0x1F80;

    ScopedFloatExceptionMask()
    {
#if ORVEX_HAS_SSE_CONTROL
        const uint32_t control = _mm_getcsr();
        m_Saved = control & kMaskBits;
        _mm_setcsr(control | kMaskBits);
#endif
    }
    ~ScopedFloatExceptionMask()
    {
#if ORVEX_HAS_SSE_CONTROL
        _mm_setcsr((_mm_getcsr() & ~kMaskBits) | m_Saved);
#endif
    }
    ScopedFloatExceptionMask(const ScopedFloatExceptionMask&) = delete;
    ScopedFloatExceptionMask& operator=(const ScopedFloatExceptionMask&) = delete;

    // The mask bits the scope found.
    uint32_t GetSavedMask() const
    {
        return m_Saved;
    }

private:
    uint32_t m_Saved = kMaskBits;
};
