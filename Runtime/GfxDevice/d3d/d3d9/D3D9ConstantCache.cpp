/*
 * Cuts each write to the register range, stores it in the shadow copy and queues a range for
 * Flush, unless the registers are all waiting already or a single value is unchanged.
 */
#include "Runtime/GfxDevice/d3d/d3d9/D3D9ConstantCache.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"

void D3D9ConstantCache::Invalidate()
{
    std::memset(m_State, kNeverWritten, sizeof(m_State));
    m_Pending.clear();
}

bool D3D9ConstantCache::Clip(int32_t& first, int32_t& count, const void* owner)
{
    if (count <= 0)
        return false;
    if (first >= 0 && first < kRegisters && count <= kRegisters - first)
        return true;
    if (m_Reported.insert(owner).second)
        ORVEX_ERROR("D3D9: shader constants %d..%d lie outside the %d registers; the write is cut", first,
                    first + count - 1, kRegisters);
    // A bad start drops the write whole; a start of 250 with count 10 is cut to 6.
    if (first < 0 || first >= kRegisters)
        return false;
    count = kRegisters - first;
    return true;
}

void D3D9ConstantCache::Write(int32_t first, const float* values, int32_t count, const void* owner)
{
    if (values == nullptr || !Clip(first, count, owner))
        return;
    uint8_t combined = 0xFF;
    for (int32_t r = first; r < first + count; ++r)
        combined &= m_State[r];
    if (count == 1 && combined == kUploaded && std::memcmp(m_Shadow + first * 4, values, 4 * sizeof(float)) == 0)
        return;
    std::memcpy(m_Shadow + first * 4, values, static_cast<size_t>(count) * 4 * sizeof(float));
    // Bit 2 survives the AND only if every register is pending. Their ranges are queued already,
    // and Flush will read the new values from the shadow.
    if ((combined & 2) != 0)
        return;
    for (int32_t r = first; r < first + count; ++r)
        m_State[r] = kPending;
    if (!m_Pending.empty() && m_Pending.back().end == first)
        m_Pending.back().end += count;
    else
        m_Pending.push_back({first, first + count});
}
