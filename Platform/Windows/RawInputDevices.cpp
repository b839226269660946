// The raw-input side of the window input's backend: the HID game
// controllers present at start, the mouse registration for relative motion
// and wheel steps, the WM_INPUT packets, device arrival and removal, and the
// joysticks' numbering and reconnection.

#include <algorithm>
#include <cstring>

#include "Kits/Win32/Win32Hid.h"
#include "Platform/Windows/HidJoystick.h"
#include "Platform/Windows/WinErrors.h"
#include "Platform/Windows/WinInput.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"
#include "Runtime/PlayerLoop/InputManager.h"

namespace
{
using namespace win32;

constexpr uint32_t kRawPacketStackBytes = 1024;
constexpr int32_t kMaxRawPacketAttempts = 1000;
constexpr uint32_t kDeviceNameUnits = 1024;

// Usage page 1 with usage 2 is the HID generic desktop mouse. The flags and the window are the
// caller's; error is meaningful only after a false result.
bool RegisterMouse(WindowHandle window, uint32_t flags, int32_t& error)
{
    RawInputDevice mouse;
    mouse.usagePage = 1;
    mouse.usage = 2;
    mouse.flags = flags;
    mouse.target = window;
    return RegisterRawInputDevices(&mouse, 1, &error);
}

// Reduces a wheel amount to its direction: 240 gives 1, -120 gives -1 and 0 stays 0.
int32_t ClampStep(int16_t data)
{
    return data > 0 ? 1 : (data < 0 ? -1 : 0);
}
} // namespace

bool RawInputBackend::Retarget(bool, WindowHandle window)
{
    m_Window = window;
    int32_t error = 0;
    // With the input-sink flag the packets reach this window even while it is not in the
    // foreground.
    if (!RegisterMouse(window, kRideviceInputSink, error))
    {
        ORVEX_ERROR("<RI> Failed to register devices:\r\n%s", WinErrorToString(error).c_str());
        return false;
    }
    return true;
}

bool RawInputBackend::EnumerateDevices()
{
    uint32_t count = 0;
    int32_t error = 0;
    // The first call passes no buffer and only asks for the number of devices.
    if (GetRawInputDeviceList(nullptr, &count, &error) == static_cast<uint32_t>(-1))
    {
        ORVEX_ERROR("<RI> Failed to get device count:\r\n%s", WinErrorToString(error).c_str());
        return false;
    }
    LoadXInput();
    dynamic_array<RawInputDeviceListEntry> list(kMemInput);
    for (;;)
    {
        // A device may arrive between the count and this call. The call then fails with an
        // insufficient buffer and the loop tries again with the count it wrote; any other error
        // ends the enumeration.
        list.resize_with_value(count, RawInputDeviceListEntry());
        uint32_t got = GetRawInputDeviceList(list.data(), &count, &error);
        if (got != static_cast<uint32_t>(-1))
        {
            // The list is cut to the number really returned, so no default entry is looked at
            // below.
            list.resize_with_value(got, RawInputDeviceListEntry());
            break;
        }
        if (error != kErrorInsufficientBuffer)
        {
            ORVEX_ERROR("<RI> Failed to get devices:\r\n%s", WinErrorToString(error).c_str());
            return false;
        }
    }
    for (const RawInputDeviceListEntry& entry : list)
    {
        if (entry.type != kRimTypeHid)
            continue;
        RawInputDeviceInfo info;
        uint32_t size = sizeof(info);
        if (GetRawInputDeviceInfoW(entry.device, kRidiDeviceInfo, &info, &size, &error) == static_cast<uint32_t>(-1))
        {
            ORVEX_WARNING("<RI> Failed to get device info:\r\n%s", WinErrorToString(error).c_str());
            continue;
        }
        // On HID page 1, usage 4 is a joystick and usage 5 a game pad; page 2 holds simulation
        // controls. Devices outside these, keyboards and mice among them, are skipped.
        bool candidate = (info.usagePage == 1 && (info.usage == 4 || info.usage == 5)) || info.usagePage == 2;
        if (!candidate)
            continue;
        char16_t name[kDeviceNameUnits] = {};
        size = kDeviceNameUnits;
        if (GetRawInputDeviceInfoW(entry.device, kRidiDeviceName, name, &size, &error) == static_cast<uint32_t>(-1))
        {
            ORVEX_WARNING("<RI> Failed to get device name:\r\n%s", WinErrorToString(error).c_str());
            continue;
        }
        // The last unit is forced to zero, so the name ends inside the array even if the call
        // filled all of it.
        name[kDeviceNameUnits - 1] = 0;
        // No announcement at start: AddJoystick then skips its search for a known path and logs no
        // connection.
        AddJoystick(name, false);
    }
    return true;
}

int32_t RawInputBackend::ProcessRawInput(WindowHandle, uint32_t, uintptr_t, intptr_t rawInput)
{
    // Aligned as a RawInput because the packet is written straight into these bytes. The heap is
    // used only for a packet larger than this.
    alignas(RawInput) uint8_t stack[kRawPacketStackBytes];
    uint8_t* buffer = stack;
    uint8_t* heap = nullptr;
    uint32_t capacity = kRawPacketStackBytes;
    bool read = false;
    for (int32_t attempt = 0; attempt < kMaxRawPacketAttempts; ++attempt)
    {
        // size goes in as the capacity and is read back after a failure as the size needed. It is
        // set anew on each attempt, so that an earlier answer is not mistaken for the room
        // available.
        uint32_t size = capacity;
        int32_t error = 0;
        if (GetRawInputData(rawInput, kRidInput, buffer, &size, sizeof(RawInputHeader), &error) !=
            static_cast<uint32_t>(-1))
        {
            read = true;
            break;
        }
        if (error != kErrorInsufficientBuffer)
        {
            ORVEX_ERROR("<RI> Failed to get input data:\r\n%s", WinErrorToString(error).c_str());
            break;
        }
        // The buffer only ever grows. When the size asked for already fits, the same buffer is
        // tried again, and the attempt limit keeps that from going on forever.
        if (size > capacity)
        {
            if (heap != nullptr)
                ORVEX_FREE(kMemInput, heap);
            heap = static_cast<uint8_t*>(ORVEX_MALLOC_NULL(kMemInput, size));
            if (heap == nullptr)
            {
                ORVEX_ERROR("<RI> Out of memory.");
                break;
            }
            buffer = heap;
            capacity = size;
        }
    }
    if (read)
    {
        RawInput packet;
        std::memcpy(&packet, buffer, sizeof(packet));
        if (packet.header.type == kRimTypeMouse)
        {
            // Packets with any other move flags, such as absolute positions, add no movement;
            // their wheel data is still handled below.
            if (packet.mouse.flags == kMouseMoveRelative)
                AddRawMouseDelta(static_cast<float>(packet.mouse.lastX), static_cast<float>(packet.mouse.lastY), 0.0f,
                                 0.0f);
            // One step per packet, whatever its size.
            int32_t step = ClampStep(packet.mouse.buttonData);
            if (packet.mouse.buttonFlags & kRiMouseWheel)
                AddRawMouseDelta(0.0f, 0.0f, 0.0f, static_cast<float>(step));
            if (packet.mouse.buttonFlags & kRiMouseHWheel)
                AddRawMouseDelta(0.0f, 0.0f, static_cast<float>(step), 0.0f);
        }
    }
    if (heap != nullptr)
        ORVEX_FREE(kMemInput, heap);
    return 0;
}

int32_t RawInputBackend::OnDeviceChange(const char16_t* devicePath, bool arrived)
{
    if (arrived)
    {
        AddJoystick(devicePath, true);
        return 1;
    }
    std::u16string path = NormaliseDevicePath(devicePath);
    // The joystick is closed but stays in the list with its number and state, so that AddJoystick
    // can find it by path when the device returns.
    for (HidJoystick* joystick : m_Joysticks)
    {
        if (!DevicePathsEqual(joystick->GetPath(), path))
            continue;
        if (joystick->IsOpen())
        {
            CoreString name = joystick->GetProductName();
            joystick->Close();
            ORVEX_WARNING("Joystick disconnected (\"%s\").", name.c_str());
        }
        break;
    }
    return 1;
}

// Gives false only when a known joystick cannot be reopened. A new device that fails to open is
// dropped and still gives true, so one unusable device is no error.
bool RawInputBackend::AddJoystick(const char16_t* devicePath, bool announce)
{
    std::u16string path = NormaliseDevicePath(devicePath);
    // One bit for each XInput slot held by a joystick that is not closed: slots 0 and 2 give 1 | 4
    // = 5. A disconnected joystick's slot counts as free, so a returning device can take it.
    uint32_t slotsInUse = 0;
    for (const auto& entry : m_JoystickStates)
    {
        if (!entry.second->usesXInput)
            continue;
        bool closed = false;
        for (HidJoystick* joystick : m_Joysticks)
            if (joystick->GetNumber() == entry.first && !joystick->IsOpen())
                closed = true;
        if (!closed)
            slotsInUse |= 1u << entry.second->xinputSlot;
    }
    if (announce)
    {
        for (HidJoystick* joystick : m_Joysticks)
        {
            if (!DevicePathsEqual(joystick->GetPath(), path))
                continue;
            if (!joystick->Open(path, slotsInUse))
                return false;
            // The map owns one reference to each state. The old one is given back and the reopened
            // joystick's state takes its place under the same number, so players keep their
            // joystick numbers.
            JoystickState*& slot = m_JoystickStates[joystick->GetNumber()];
            if (slot != nullptr)
                slot->Release();
            slot = joystick->GetState();
            slot->AddRef();
            ORVEX_LOG("Joystick reconnected (\"%s\").", joystick->GetProductName().c_str());
            return true;
        }
    }
    HidJoystick* joystick = ORVEX_NEW(HidJoystick, kMemInput, m_NextJoystickNumber);
    if (joystick == nullptr)
    {
        ORVEX_WARNING("<RI> Out of memory.");
        return true;
    }
    if (!joystick->Open(path, slotsInUse))
    {
        joystick->Release();
        return true;
    }
    m_Joysticks.push_back(joystick);
    if (m_JoystickStates.find(joystick->GetNumber()) == m_JoystickStates.end())
    {
        joystick->GetState()->AddRef();
        m_JoystickStates[joystick->GetNumber()] = joystick->GetState();
    }
    // The number is used up only after a successful open, so a failed device leaves no gap in the
    // numbering.
    ++m_NextJoystickNumber;
    if (announce)
        ORVEX_LOG("Joystick connected (\"%s\").", joystick->GetProductName().c_str());
    return true;
}

bool RawInputBackend::PollDevices()
{
    m_Touches.MergeSameFrameTaps();
    if (InputManager* input = GetInputManager())
        SimulateMouseFromTouches(*input, m_Touches, 0);
    bool result = true;
    for (HidJoystick* joystick : m_Joysticks)
        result = joystick->ReadReports() && result;
    return result;
}

// The index in names is the joystick number. With 0 and 2 open and 1 disconnected the array has
// three entries, the middle one empty; without joysticks it is empty.
bool RawInputBackend::GetJoystickNames(dynamic_array<CoreString>& names)
{
    names.clear();
    int32_t count = 0;
    for (HidJoystick* joystick : m_Joysticks)
        count = std::max(count, joystick->GetNumber() + 1);
    names.resize_with_value(static_cast<size_t>(count), CoreString());
    for (HidJoystick* joystick : m_Joysticks)
        if (joystick->IsOpen())
            names[static_cast<size_t>(joystick->GetNumber())] = joystick->GetProductName();
    return true;
}

JoystickState* RawInputBackend::GetJoystickState(int32_t number) const
{
    auto found = m_JoystickStates.find(number);
    return found != m_JoystickStates.end() ? found->second : nullptr;
}

void RawInputBackend::ReleaseJoysticks()
{
    // Gives back the map's own references first, then those of the list; both containers are
    // emptied so no released pointer remains in them.
    for (auto& entry : m_JoystickStates)
        entry.second->Release();
    m_JoystickStates.clear();
    for (HidJoystick* joystick : m_Joysticks)
        joystick->Release();
    m_Joysticks.clear();
}

void RegisterHidDeviceNotification(WindowHandle window)
{
    static Handle s_Notification = nullptr;
    // A new window replaces the earlier registration, so device messages are not requested twice.
    if (s_Notification != nullptr)
        UnregisterDeviceNotification(s_Notification);
    DeviceBroadcastInterface filter;
    filter.size = 32;
    filter.deviceType = kDbtDevtypDeviceInterface;
    s_Notification = RegisterDeviceNotificationW(window, &filter, kDeviceNotifyAllInterfaceClasses, nullptr);
}
