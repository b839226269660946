#pragma once

// The native side of the scripted input system: a process-wide byte queue of
// variable-size event records that any thread appends to, a list of newly
// discovered devices with their descriptions, and the hand-over of both, in
// bulk, to the managed class OrvexEngineInternal.Input.NativeInputSystem of
// the engine assembly (NotifyEvents, NotifyDeviceDiscovered, NotifyUpdate).
// Four player-loop hooks drive it (orders 36, 38, 49, 54), which the player
// loop's wiring entry writes (PlayerLoopWiring.h); the six internal calls
// and the module registration (kModuleNativeInput) are the platform's
// (Bindings/NativeInputBindings.h).
//
// Records: little-endian, back to back, each starting with
// NativeInputEventHeader (type, size of the whole record, device, reserved,
// time in seconds). A record must hold at least the header; a size field
// larger than the record the caller can vouch for is cut to it.
//
// Threading: producers on any thread, consumers on the main thread. The
// event lock guards the events, the device lock the devices; they are never
// held together. The managed NotifyEvents and NotifyDeviceDiscovered run
// under their lock (both locks are re-entrant, so a callback may queue); the
// event memory is valid only during that call. A device handler is called
// after the device lock is released. The polling frequency is atomic.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/HookMembers.h"

enum NativeInputEventType : int32_t
{
    kNativeInputDeviceConnected = 0,
    kNativeInputDeviceDisconnected = 1,
    kNativeInputControl = 2,
    kNativeInputKeyDown = 3,
    kNativeInputKeyUp = 4,
    kNativeInputKeyRepeat = 5,
    kNativeInputPointerDown = 6,
    kNativeInputPointerMoved = 7,
    kNativeInputPointerUp = 8,
};

#pragma pack(push, 1)
struct NativeInputEventHeader
{
    int32_t type = 0;
    int32_t size = 0;
    int32_t deviceId = 0;
    int32_t reserved = 0;
    double time = 0.0;
};
struct NativeInputControlEvent
{
    NativeInputEventHeader header;
    int32_t control = 0;
    int32_t integerValue = 0;
    double value = 0.0;
};
struct NativeInputKeyEvent
{
    NativeInputEventHeader header;
    int32_t keyCode = 0;
    int32_t modifiers = 0;
};
struct NativeInputPointerEvent
{
    NativeInputEventHeader header;
    int32_t pointerId = 0;
    float x = 0.0f;
    float y = 0.0f;
    int32_t reserved0 = 0;
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    uint8_t reserved1[16] = {};
    float contactWidth = 0.0f;
    float contactHeight = 0.0f;
    uint8_t reserved2[8] = {};
    int32_t integerField = 0;
    int32_t reserved3 = 0;
};
#pragma pack(pop)
static_assert(sizeof(NativeInputEventHeader) == 24, "the event header is 24 bytes");
static_assert(sizeof(NativeInputControlEvent) == 40, "a control event is 40 bytes");
static_assert(sizeof(NativeInputKeyEvent) == 32, "a key event is 32 bytes");
static_assert(sizeof(NativeInputPointerEvent) == 88, "a pointer event is 88 bytes");

// A device's answers about its controls (the keyboard's key names).
class NativeInputDeviceHandler
{
public:
    virtual ~NativeInputDeviceHandler() {}
    virtual void Reserved() {}
    virtual bool GetControlConfiguration(int32_t control, CoreString& out) = 0;
};

// Appends the record when `available` (the bytes the caller can vouch for)
// holds the header; its size field is cut to `available`. False when
// refused.
bool QueueNativeInputEvent(const void* record, size_t available);
void QueueDeviceConnectedEvent(int32_t device, double time);
void QueueDeviceDisconnectedEvent(int32_t device, double time);
void QueueControlEvent(int32_t type, int32_t device, double time, int32_t control, int32_t integerValue, double value);
void QueueKeyEvent(int32_t type, int32_t device, double time, int32_t keyCode, int32_t modifiers);
void QueueMouseEvent(int32_t type, int32_t device, double time, float x, float y, float deltaX, float deltaY,
                     int32_t integerField);
void QueueTouchEvent(int32_t type, int32_t device, double time, int32_t pointerId, float x, float y, float contactWidth,
                     float contactHeight);
// Identifiers count from 1 and are never reused. The handler may be null.
int32_t ReportNativeInputDevice(const CoreString& name, const CoreString& descriptor,
                                NativeInputDeviceHandler* handler);

// The managed side, as native functions; the platform's binding
// (Bindings/NativeInputBindings.h) points them at the managed
// methods once the script classes are loaded, a test at its own. A null one
// leaves its events or devices queued.
struct NativeInputCallbacks
{
    void (*notifyUpdate)(int32_t updateType) = nullptr;
    void (*notifyEvents)(int32_t count, const void* events) = nullptr;
    void (*notifyDeviceDiscovered)(int32_t id, const CoreString& name, const CoreString& descriptor) = nullptr;
};
void SetNativeInputCallbacks(const NativeInputCallbacks& callbacks);
const NativeInputCallbacks& GetNativeInputCallbacks();
ORVEX_HOOK_PROVIDERS(NativeInputCallbacks, "the native input bindings (orvex_bindings)")
ORVEX_HOOK_MEMBERS(NativeInputCallbacks, notifyUpdate, notifyEvents, notifyDeviceDiscovered)

void FlushDiscoveredDevices();
void FlushNativeInputEvents();
void FlushNativeInput();
void InvokeManagedInputUpdate(int32_t updateType);
bool GetDeviceControlConfiguration(int32_t device, int32_t control, CoreString& out);
bool IsNativeInputEnabled();
// The address of the process-wide queue record, for scripts that hand it
// on as an opaque handle; null before EnableNativeInput.
void* GetNativeInputEventQueue();
// The first call prints "New input system (experimental) enabled\n" and
// sends update 0.
void EnableNativeInput();

// Hertz, 30 by default; read by the HID reader thread.
float GetHidPollingFrequency();
void SetHidPollingFrequency(float hertz);

// The four player-loop slots (the player loop's wiring entry).
void InstallNativeInputHooks();
void RemoveNativeInputHooks();

// Test support: every event, device, handler and callback dropped, the
// enabled flag and the identifiers back to the start.
void ResetNativeInputSystem();
