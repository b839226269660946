#pragma once

// The write-combining cache of one shader stage's 256 float4 constant
// registers: writes land in a shadow copy, unchanged single-register writes
// are dropped, and pending registers are uploaded at draw time as few
// contiguous ranges. Register numbers and counts come from shader files:
// a write reaching past register 256 is cut at the end of the cache and
// reported once for its owner (the program that asked).
//
// Threading: the thread that owns the device.

#include <cstdint>
#include <set>
#include <vector>

class D3D9ConstantCache
{
public:
    static constexpr int32_t kRegisters = 256;

    // Marks every register as never written and drops pending ranges.
    void Invalidate();
    // Writes `count` float4 registers from `first`; `owner` names who to
    // report when the write leaves the cache.
    void Write(int32_t first, const float* values, int32_t count, const void* owner);
    // Cuts a range to the registers (false when nothing is left), reporting
    // once for `owner` when it had to; for the writes that bypass the cache.
    bool Clip(int32_t& first, int32_t& count, const void* owner);
    // Hands every pending range to `upload` (first register, its values,
    // register count) and marks them uploaded.
    template<class Upload>
    void Flush(Upload&& upload)
    {
        for (const Range& range : m_Pending)
        {
            upload(static_cast<uint32_t>(range.first), m_Shadow + range.first * 4,
                   static_cast<uint32_t>(range.end - range.first));
            for (int32_t r = range.first; r < range.end; ++r)
                m_State[r] = kUploaded;
        }
        m_Pending.clear();
    }
    bool HasPending() const { return !m_Pending.empty(); }

private:
    enum : uint8_t
    {
        kNeverWritten = 0,
        kUploaded = 1,
        kPending = 3,
    };
    struct Range
    {
        int32_t first;
        int32_t end;
    };
    float m_Shadow[kRegisters * 4] = {};
    uint8_t m_State[kRegisters] = {};
    std::vector<Range> m_Pending;
    std::set<const void*> m_Reported;
};
