#pragma once

// A Direct3D 12 fence with the last value handed out and its completion
// event: a core Semaphore whose address is the handle SetEventOnCompletion
// signals. The semaphore is drained before each SetEventOnCompletion so that
// it behaves as an auto-reset event.
//
// Wait keeps waiting past each timeout (3 s, 60 s on the software adapter),
// printing "D3D12Fence::Wait(%llu) error: got %llu. Possible device
// removal.\n" every time, until the fence reaches the value or the device
// reports its removal; then it says so once, marks the back end's device
// removed (nothing is submitted from there on) and returns false.
//
// A fence can report an earlier signal's value after a later one was
// reached (the software device's fence thread completes signals out of
// order when several are pending), and then never reaches the value again.
// So after each timeout of a wait for a value already signalled, the
// highest value signalled is signalled again on the queue of the last
// signal: the queue reaches it after all the work before it.
//
// Threading: one waiter at a time; Signal from the thread that owns the
// queue's submissions.

#include <cstdint>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"

namespace d3d12backend
{
class D3D12Fence
{
public:
    explicit D3D12Fence(uint64_t initialValue);
    ~D3D12Fence();
    D3D12Fence(const D3D12Fence&) = delete;
    D3D12Fence& operator=(const D3D12Fence&) = delete;

    uint64_t NextValue() { return ++m_Value; }
    uint64_t GetLastValue() const { return m_Value; }
    uint64_t GetCompletedValue() const;
    // A value whose signal the queue refused is never reached: the failure
    // is said once and the device marked removed, so that no wait waits for
    // it (and nothing more is submitted). False then.
    bool Signal(uint64_t value, d3d12::CommandQueue* queue);
    // True once the fence has reached `value`.
    bool Wait(uint64_t value);
    d3d12::Fence* GetFence() const { return m_Fence; }

private:
    d3d12::Fence* m_Fence = nullptr;
    uint64_t m_Value;
    // The highest value signalled and the queue of the last signal (written
    // by the signalling thread, read by the waiter).
    uint64_t m_Signalled = 0;
    d3d12::CommandQueue* m_SignalQueue = nullptr;
    Semaphore m_Event;
};

// The device reported its removal during a fence wait: the submission path
// executes nothing more.
bool IsD3D12DeviceRemoved();
void ResetD3D12DeviceRemoved();
// The wait before each timeout message (0 restores 3 s, or 60 s on WARP).
void SetD3D12FenceTimeoutForTests(double seconds);
} // namespace d3d12backend
