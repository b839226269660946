/*
 * Tracks GPU progress through a fence and blocks the CPU until a value is reached. Signal records
 * the highest value and its queue, which Wait uses to signal again after a timeout. A refused
 * signal or a reported device removal sets one process-wide flag; from then on Wait on any fence
 * fails at once, until ResetD3D12DeviceRemoved clears it.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"

namespace d3d12backend
{
namespace
{
bool g_DeviceRemoved = false;
double g_TimeoutOverride = 0.0;

double WaitSeconds()
{
    if (g_TimeoutOverride > 0.0)
        return g_TimeoutOverride;
    return IsD3D12Warp() ? 60.0 : 3.0;
}
} // namespace

bool IsD3D12DeviceRemoved()
{
    return __atomic_load_n(&g_DeviceRemoved, __ATOMIC_ACQUIRE);
}

void ResetD3D12DeviceRemoved()
{
    __atomic_store_n(&g_DeviceRemoved, false, __ATOMIC_RELEASE);
}

void SetD3D12FenceTimeoutForTests(double seconds)
{
    g_TimeoutOverride = seconds;
}

// If there is no device or creation fails, m_Fence stays null: Signal then reports success,
// GetCompletedValue returns the last value handed out, and Wait returns false.
D3D12Fence::D3D12Fence(uint64_t initialValue) : m_Value(initialValue)
{
    void* fence = nullptr;
    if (d3d12::Device* device = GetD3D12Device())
        if (d3d12::Succeeded(device->CreateFence(initialValue, 0, d3d12::kIidFence, &fence)))
            m_Fence = static_cast<d3d12::Fence*>(fence);
}

D3D12Fence::~D3D12Fence()
{
    d3d12::ReleaseAndNull(m_Fence);
}

uint64_t D3D12Fence::GetCompletedValue() const
{
    return m_Fence != nullptr ? m_Fence->GetCompletedValue() : m_Value;
}

bool D3D12Fence::Signal(uint64_t value, d3d12::CommandQueue* queue)
{
    if (m_Fence == nullptr || queue == nullptr)
        return true;
    const d3d12::HResult result = queue->Signal(m_Fence, value);
    if (d3d12::Succeeded(result))
    {
        // The queue is published before the value, and Wait loads them in the opposite order, so a
        // waiter that sees a signalled value also sees a queue.
        __atomic_store_n(&m_SignalQueue, queue, __ATOMIC_RELEASE);
        // Keeps the maximum: signals 5, 7, 6 leave 7.
        if (value > __atomic_load_n(&m_Signalled, __ATOMIC_ACQUIRE))
            __atomic_store_n(&m_Signalled, value, __ATOMIC_RELEASE);
        return true;
    }
    // The exchange returns the old flag, so only the first failure, here or in Wait, prints.
    if (!__atomic_exchange_n(&g_DeviceRemoved, true, __ATOMIC_ACQ_REL))
        ConsolePrintf("d3d12: signalling fence value %llu failed (0x%08x); nothing more is submitted.\n",
                      static_cast<unsigned long long>(value), static_cast<uint32_t>(result));
    return false;
}

bool D3D12Fence::Wait(uint64_t value)
{
    if (m_Fence == nullptr || IsD3D12DeviceRemoved())
        return false;
    uint64_t completed = m_Fence->GetCompletedValue();
    while (completed < value)
    {
        // A completion from an earlier wait that timed out may arrive late; left in the semaphore,
        // it would end this wait at once.
        while (m_Event.TryWaitForSignal())
        {
        }
        m_Fence->SetEventOnCompletion(value, &m_Event);
        m_Event.WaitForSignalFor(WaitSeconds());
        // The fence's value decides, not whether the semaphore was signalled or timed out.
        completed = m_Fence->GetCompletedValue();
        if (completed >= value)
            break;
        // A signal refused meanwhile: the value never comes.
        if (IsD3D12DeviceRemoved())
            return false;
        ConsolePrintf("D3D12Fence::Wait(%llu) error: got %llu. Possible device removal.\n",
                      static_cast<unsigned long long>(value), static_cast<unsigned long long>(completed));
        // Signalled but left behind: the highest value once more, behind
        // everything the queue was given.
        const uint64_t signalled = __atomic_load_n(&m_Signalled, __ATOMIC_ACQUIRE);
        d3d12::CommandQueue* queue = __atomic_load_n(&m_SignalQueue, __ATOMIC_ACQUIRE);
        // Waiting for 7 with 9 signalled repeats 9, which also satisfies 7. A value not signalled
        // yet is left alone, and the loop keeps waiting for it.
        if (queue != nullptr && value <= signalled && !IsD3D12DeviceRemoved())
            queue->Signal(m_Fence, signalled);
        d3d12::Device* device = GetD3D12Device();
        const d3d12::HResult reason = device != nullptr ? device->GetDeviceRemovedReason() : d3d12::kOk;
        if (reason != d3d12::kOk)
        {
            if (!__atomic_exchange_n(&g_DeviceRemoved, true, __ATOMIC_ACQ_REL))
                ConsolePrintf("d3d12: the device was removed (0x%08x); nothing more is submitted.\n",
                              static_cast<uint32_t>(reason));
            return false;
        }
    }
    return true;
}
} // namespace d3d12backend
