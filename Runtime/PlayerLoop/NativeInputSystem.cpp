#include "Runtime/PlayerLoop/NativeInputSystem.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
struct DiscoveredDevice
{
    int32_t id;
    CoreString name;
    CoreString descriptor;
    NativeInputDeviceHandler* handler;
};

struct DeviceHandlerEntry
{
    int32_t id;
    NativeInputDeviceHandler* handler;
};

struct NativeInputSystemState
{
    Mutex eventLock;
    dynamic_array<uint8_t> events{kMemInput};
    int32_t eventCount = 0;
    Mutex deviceLock;
    int32_t lastDeviceId = 0;
    dynamic_array<DiscoveredDevice> discovered{kMemDynamicArray};
    dynamic_array<DeviceHandlerEntry> handlers{kMemDynamicArray};
    NativeInputCallbacks callbacks;
    bool enabled = false;
    std::atomic<float> pollingFrequency{30.0f};
};

// Lives for the whole process: producers may still queue while the engine
// shuts down.
NativeInputSystemState& State()
{
    static NativeInputSystemState* state = new NativeInputSystemState();
    return *state;
}

template<typename Record>
void QueueRecord(Record& record, int32_t type, int32_t device, double time)
{
    record.header.type = type;
    record.header.size = static_cast<int32_t>(sizeof(Record));
    record.header.deviceId = device;
    record.header.time = time;
    QueueNativeInputEvent(&record, sizeof(Record));
}

void BeforeFixedUpdate()
{
    InvokeManagedInputUpdate(2);
}

void FixedUpdate()
{
    FlushNativeInput();
    InvokeManagedInputUpdate(1);
}

void AfterFixedUpdate()
{
    InvokeManagedInputUpdate(0);
}

void Update()
{
    FlushNativeInput();
    InvokeManagedInputUpdate(3);
}

} // namespace

bool QueueNativeInputEvent(const void* record, size_t available)
{
    if (record == nullptr || available < sizeof(NativeInputEventHeader))
        return false;
    NativeInputEventHeader header;
    std::memcpy(&header, record, sizeof(header));
    if (header.size < static_cast<int32_t>(sizeof(header)))
        return false;
    size_t size = std::min(static_cast<size_t>(header.size), available);
    NativeInputSystemState& state = State();
    Mutex::AutoLock hold(state.eventLock);
    size_t at = state.events.size();
    state.events.resize_uninitialized(at + size);
    std::memcpy(state.events.data() + at, record, size);
    header.size = static_cast<int32_t>(size);
    std::memcpy(state.events.data() + at, &header, sizeof(header));
    ++state.eventCount;
    return true;
}

void QueueDeviceConnectedEvent(int32_t device, double time)
{
    struct
    {
        NativeInputEventHeader header;
    } record;
    QueueRecord(record, kNativeInputDeviceConnected, device, time);
}

void QueueDeviceDisconnectedEvent(int32_t device, double time)
{
    struct
    {
        NativeInputEventHeader header;
    } record;
    QueueRecord(record, kNativeInputDeviceDisconnected, device, time);
}

void QueueControlEvent(int32_t type, int32_t device, double time, int32_t control, int32_t integerValue, double value)
{
    NativeInputControlEvent record;
    record.control = control;
    record.integerValue = integerValue;
    record.value = value;
    QueueRecord(record, type, device, time);
}

void QueueKeyEvent(int32_t type, int32_t device, double time, int32_t keyCode, int32_t modifiers)
{
    NativeInputKeyEvent record;
    record.keyCode = keyCode;
    record.modifiers = modifiers;
    QueueRecord(record, type, device, time);
}

void QueueMouseEvent(int32_t type, int32_t device, double time, float x, float y, float deltaX, float deltaY,
                     int32_t integerField)
{
    NativeInputPointerEvent record;
    record.x = x;
    record.y = y;
    record.deltaX = deltaX;
    record.deltaY = deltaY;
    record.integerField = integerField;
    QueueRecord(record, type, device, time);
}

void QueueTouchEvent(int32_t type, int32_t device, double time, int32_t pointerId, float x, float y, float contactWidth,
                     float contactHeight)
{
    NativeInputPointerEvent record;
    record.pointerId = pointerId;
    record.x = x;
    record.y = y;
    record.contactWidth = contactWidth;
    record.contactHeight = contactHeight;
    QueueRecord(record, type, device, time);
}

int32_t ReportNativeInputDevice(const CoreString& name, const CoreString& descriptor, NativeInputDeviceHandler* handler)
{
    NativeInputSystemState& state = State();
    Mutex::AutoLock hold(state.deviceLock);
    int32_t id = ++state.lastDeviceId;
    state.discovered.push_back(DiscoveredDevice{id, name, descriptor, handler});
    if (handler != nullptr)
        state.handlers.push_back(DeviceHandlerEntry{id, handler});
    return id;
}

void SetNativeInputCallbacks(const NativeInputCallbacks& callbacks)
{
    State().callbacks = callbacks;
}

const NativeInputCallbacks& GetNativeInputCallbacks()
{
    return State().callbacks;
}

void FlushDiscoveredDevices()
{
    NativeInputSystemState& state = State();
    if (state.callbacks.notifyDeviceDiscovered == nullptr)
        return;
    Mutex::AutoLock hold(state.deviceLock);
    // A device reported from inside the callback waits for the next flush.
    dynamic_array<DiscoveredDevice> devices(std::move(state.discovered));
    state.discovered = dynamic_array<DiscoveredDevice>(kMemDynamicArray);
    for (const DiscoveredDevice& device : devices)
        state.callbacks.notifyDeviceDiscovered(device.id, device.name, device.descriptor);
}

void FlushNativeInputEvents()
{
    NativeInputSystemState& state = State();
    if (state.callbacks.notifyEvents == nullptr)
        return;
    Mutex::AutoLock hold(state.eventLock);
    // Handed over whole; what the callback itself queues waits for the next
    // flush.
    dynamic_array<uint8_t> events(std::move(state.events));
    int32_t count = state.eventCount;
    state.events = dynamic_array<uint8_t>(kMemInput);
    state.eventCount = 0;
    state.callbacks.notifyEvents(count, count > 0 ? events.data() : nullptr);
}

void FlushNativeInput()
{
    FlushDiscoveredDevices();
    FlushNativeInputEvents();
}

void InvokeManagedInputUpdate(int32_t updateType)
{
    if (State().callbacks.notifyUpdate != nullptr)
        State().callbacks.notifyUpdate(updateType);
}

bool GetDeviceControlConfiguration(int32_t device, int32_t control, CoreString& out)
{
    NativeInputSystemState& state = State();
    NativeInputDeviceHandler* handler = nullptr;
    {
        Mutex::AutoLock hold(state.deviceLock);
        for (const DeviceHandlerEntry& entry : state.handlers)
            if (entry.id == device)
            {
                handler = entry.handler;
                break;
            }
    }
    return handler != nullptr && handler->GetControlConfiguration(control, out);
}

bool IsNativeInputEnabled()
{
    return State().enabled;
}

void* GetNativeInputEventQueue()
{
    NativeInputSystemState& state = State();
    return state.enabled ? &state : nullptr;
}

void EnableNativeInput()
{
    NativeInputSystemState& state = State();
    if (state.enabled)
        return;
    ConsolePrintf("New input system (experimental) enabled\n");
    InvokeManagedInputUpdate(0);
    state.enabled = true;
}

float GetHidPollingFrequency()
{
    return State().pollingFrequency.load(std::memory_order_relaxed);
}

void SetHidPollingFrequency(float hertz)
{
    State().pollingFrequency.store(hertz, std::memory_order_relaxed);
}

void InstallNativeInputHooks()
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::NativeInputBeforeFixed] = &BeforeFixedUpdate;
    table[PlayerLoopSlot::NativeInputFixed] = &FixedUpdate;
    table[PlayerLoopSlot::NativeInputAfterFixed] = &AfterFixedUpdate;
    table[PlayerLoopSlot::NativeInputUpdate] = &Update;
}

void RemoveNativeInputHooks()
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::NativeInputBeforeFixed] = nullptr;
    table[PlayerLoopSlot::NativeInputFixed] = nullptr;
    table[PlayerLoopSlot::NativeInputAfterFixed] = nullptr;
    table[PlayerLoopSlot::NativeInputUpdate] = nullptr;
}

void ResetNativeInputSystem()
{
    NativeInputSystemState& state = State();
    {
        Mutex::AutoLock hold(state.eventLock);
        state.events.clear_dealloc();
        state.eventCount = 0;
    }
    {
        Mutex::AutoLock hold(state.deviceLock);
        state.discovered.clear_dealloc();
        state.handlers.clear_dealloc();
        state.lastDeviceId = 0;
    }
    state.callbacks = NativeInputCallbacks();
    state.enabled = false;
    state.pollingFrequency.store(30.0f);
}
