/*
 * Reads HID game controllers with overlapped reads and turns their input reports into axis values
 * and button events in a JoystickState. Open checks the device, maps its data indices to handlers
 * and starts the first read; ReadReports then polls that read, passes full reports to ParseReport
 * and starts the next one. Close is the shared teardown for failed opens, disconnection and
 * destruction. XInput only adds separate trigger values, and LoadXInput has to succeed before Open
 * for a device to be given a slot.
 */
#include "Platform/Windows/HidJoystick.h"

#include <algorithm>
#include <vector>

#include "Kits/Win32/Win32System.h"
#include "Platform/Windows/WinErrors.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/PlayerLoop/InputManager.h"

namespace
{
using namespace win32;

// Half the square root of two, so that a diagonal hat position has length 1 like the straight
// ones.
constexpr float kDiagonal = 0.70710677f;
constexpr size_t kDevicePathUnits = 1024;
constexpr uint32_t kProductStringBytes = 512;

// Both members are set together or both are null, so either one tells whether XInput is loaded.
struct XInputBinding
{
    void* library = nullptr;
    XInputGetStateFunction getState = nullptr;
};

XInputBinding g_XInput;

// A value of the device's capabilities, before sorting.
struct ValueRecord
{
    // The numeric order matters: MapCapabilities sorts by it, which puts axes before sliders and
    // sliders before hats.
    enum Kind : uint16_t
    {
        kAxis = 0,
        kSlider = 1,
        kHat = 2,
    };
    uint16_t kind;
    // Place within its kind, used only for sorting; the final axis number is dealt out afterwards.
    uint16_t index;
    // The number under which input reports name this value; it becomes the key in m_Handlers.
    uint16_t dataIndex;
    int32_t minimum;
    int32_t maximum;
};

CoreString StatusText(uint32_t status)
{
    return FormatString("0x%.8x", status);
}
} // namespace

JoystickState::JoystickState(int32_t joystickNumber) : number(joystickNumber), buttonEvents(kMemInput)
{
    // Room for 256 events up front, so ordinary input does not reallocate while reports are
    // parsed.
    buttonEvents.reserve(256);
    for (int32_t b = 0; b < kJoystickButtonKeyCount; ++b)
        buttonKeys[b] = JoystickButtonToKeyCode(number + 1, b);
}

// The last release deletes the object, so the caller must not touch it afterwards.
void JoystickState::Release()
{
    if (--m_RefCount == 0)
        ORVEX_DELETE(this, kMemInput);
}

HidJoystick::HidJoystick(int32_t number)
    : m_Number(number), m_Device(InvalidHandleValue()), m_ReportBuffer(kMemInput), m_DataList(kMemInput),
      m_Buttons(kMemInput), m_PreviousButtons(kMemInput)
{
}

HidJoystick::~HidJoystick()
{
    Close();
}

void HidJoystick::Release()
{
    if (--m_RefCount == 0)
        ORVEX_DELETE(this, kMemInput);
}

// Maps the range onto -1 to 1. For 0 to 65535, raw 0 gives -1 and 65535 gives 1; raw 32768 gives
// 1/65535, just above the centre. The 64-bit arguments keep the differences of 32-bit limits from
// overflowing.
float NormaliseHidAxis(int64_t raw, int64_t minimum, int64_t maximum)
{
    // An empty range would divide by zero below; it reads as centred.
    if (maximum == minimum)
        return 0.0f;
    double range = static_cast<double>(maximum - minimum);
    double value = (2.0 * static_cast<double>(raw - minimum) - range) / range;
    // A device reporting past its declared range still reads as full travel.
    return static_cast<float>(std::clamp(value, -1.0, 1.0));
}

// Positions run clockwise from up: 0 is (0, 1), 2 is (1, 0), 4 is (0, -1) and 6 is (-1, 0). Values
// outside 0 to 7, including the -1 this class stores for a released hat, give the centre.
void HatDirection(int32_t value, float& x, float& y)
{
    static const float kTable[8][2] = {{0.0f, 1.0f},  {kDiagonal, kDiagonal},   {1.0f, 0.0f},  {kDiagonal, -kDiagonal},
                                       {0.0f, -1.0f}, {-kDiagonal, -kDiagonal}, {-1.0f, 0.0f}, {-kDiagonal, kDiagonal}};
    if (value < 0 || value > 7)
    {
        x = 0.0f;
        y = 0.0f;
        return;
    }
    x = kTable[value][0];
    y = kTable[value][1];
}

std::u16string NormaliseDevicePath(const char16_t* path)
{
    std::u16string out;
    for (const char16_t* c = path; c != nullptr && *c != 0 && out.size() < kDevicePathUnits - 1; ++c)
        out += *c;
    if (out.size() >= 3 && out[0] == u'\\' && out[1] == u'?' && out[2] == u'?')
        out[1] = u'\\';
    return out;
}

bool DevicePathsEqual(const std::u16string& a, const std::u16string& b)
{
    // Folds ASCII letters only, so the result does not depend on the locale.
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    // The sizes are compared first because std::equal reads as many units from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

bool LoadXInput()
{
    // A second call keeps the loaded library and takes no further reference to it.
    if (g_XInput.library != nullptr)
        return true;
    void* library = win32::LoadLibrary("xinput1_3.dll", nullptr);
    if (library == nullptr)
    {
        ConsolePrintf("XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n");
        library = win32::LoadLibrary("xinput9_1_0.dll", nullptr);
        if (library == nullptr)
        {
            ConsolePrintf(
                "XInput9_1_0.dll not found either. XInput-based controllers will not have full functionality.\n");
            return false;
        }
    }
    void* address = win32::GetProcAddress(library, "XInputGetState", nullptr);
    if (address == nullptr)
    {
        ConsolePrintf("XInputGetState not found in the XInput DLL.\n");
        // Without the function the library is of no use; it is let go so the binding stays empty
        // and a later call can try again.
        win32::FreeLibrary(library);
        return false;
    }
    g_XInput.library = library;
    g_XInput.getState = reinterpret_cast<XInputGetStateFunction>(address);
    return true;
}

void UnloadXInput()
{
    if (g_XInput.library != nullptr)
        win32::FreeLibrary(g_XInput.library);
    // Clears the function pointer along with the library, so XInputGetStateSafe answers "not
    // connected" and does not call into an unloaded module.
    g_XInput = XInputBinding();
}

bool IsXInputLoaded()
{
    return g_XInput.getState != nullptr;
}

uint32_t XInputGetStateSafe(uint32_t slot, XInputState& state)
{
    if (g_XInput.getState == nullptr)
        return kErrorDeviceNotConnected;
    return g_XInput.getState(slot, &state);
}

// Windows puts IG_ into the HID path of devices that XInput also serves.
bool IsXInputDevicePath(const std::u16string& path)
{
    return path.find(u"IG_") != std::u16string::npos || path.find(u"ig_") != std::u16string::npos;
}

int32_t FindFreeXInputSlot(uint32_t slotsInUse)
{
    if (!IsXInputLoaded())
        return -1;
    for (int32_t slot = 0; slot < kXInputSlotCount; ++slot)
    {
        XInputState state;
        // Bit n of slotsInUse stands for slot n: with 0b0101, slots 0 and 2 are skipped and slot 1
        // is asked first. A status of 0 means a controller answers there. The slot is a free one
        // with a controller, not proven to be the device behind a given path.
        if ((slotsInUse & (1u << slot)) == 0 && XInputGetStateSafe(static_cast<uint32_t>(slot), state) == 0)
            return slot;
    }
    return -1;
}

bool HidJoystick::Open(const std::u16string& path, uint32_t xinputSlotsInUse)
{
    // Reopening starts from the closed state, so handlers and button states of an earlier device
    // do not mix with the new ones.
    Close();
    m_Path = path;
    int32_t error = 0;
    // This first handle is synchronous and serves the capability queries; it is replaced by an
    // overlapped one once the device is accepted.
    m_Device = CreateFileW(path.c_str(), kGenericRead, kFileShareRead | kFileShareWrite | kFileShareDelete,
                           kOpenExisting, 0, &error);
    if (!IsOpen())
    {
        // Denied access fails the open without a log line, since Windows keeps some HID devices,
        // such as keyboards and mice, to itself.
        if (error != kErrorAccessDenied)
            ORVEX_ERROR("<RI.Hid> Failed to create device file:\r\n %x %s", static_cast<uint32_t>(error),
                        WinErrorToString(error).c_str());
        Close();
        return false;
    }
    if (!HidD_GetPreparsedData(m_Device, &m_Preparsed, &error))
    {
        if (error != kErrorInvalidFunction && error != kErrorInvalidParameter)
            ORVEX_ERROR("<RI.Hid> Failed to get preparsed data: %s", WinErrorToString(error).c_str());
        Close();
        return false;
    }
    char16_t product[kProductStringBytes / sizeof(char16_t)] = {};
    // The name is optional: when the query fails it stays empty and the open goes on.
    if (HidD_GetProductString(m_Device, product, kProductStringBytes, nullptr))
    {
        product[kProductStringBytes / sizeof(char16_t) - 1] = 0;
        m_ProductName = WideToUTF8(product);
    }
    HidCaps caps;
    uint32_t status = HidP_GetCaps(m_Preparsed, &caps);
    if (status != kHidpStatusSuccess)
    {
        ORVEX_ERROR("<RI.Hid> Failed to get device caps (%s) for %s.", StatusText(status).c_str(),
                    m_ProductName.c_str());
        Close();
        return false;
    }
    // In the HID usage tables page 1 holds the generic desktop controls, with 4 a joystick and 5 a
    // game pad, and page 2 the simulation controls.
    bool accepted = (caps.usagePage == 1 && (caps.usage == 4 || caps.usage == 5)) || caps.usagePage == 2;
    if (!accepted)
    {
        // System and consumer controls, keyboards and the rest are no joysticks.
        Close();
        return false;
    }
    // Sized to exactly one input report; ReadReports compares the received byte count with this
    // size.
    m_ReportBuffer.resize_with_value(caps.inputReportByteLength, 0);
    if (!MapCapabilities(caps))
    {
        Close();
        return false;
    }
    // The longest list one report can produce, so ParseReport can reuse the same buffer without
    // growing it.
    uint32_t listLength = HidP_MaxDataListLength(kHidpInput, m_Preparsed);
    if (listLength == 0)
    {
        ORVEX_ERROR("<RI.Hid> Failed to get maximum data list length.");
        Close();
        return false;
    }
    m_DataList.resize_with_value(listLength, HidData());

    // Created only after the mapping has succeeded. Close drops this reference; a holder with its
    // own reference keeps the state alive beyond that.
    m_State = ORVEX_NEW(JoystickState, kMemInput, m_Number);
    if (IsXInputDevicePath(path))
    {
        int32_t slot = FindFreeXInputSlot(xinputSlotsInUse);
        // Without a free slot the device still works as a plain HID joystick, just without the
        // separate triggers.
        if (slot >= 0)
        {
            m_State->usesXInput = true;
            m_State->xinputSlot = slot;
        }
    }

    // The synchronous handle has to be closed before the member is overwritten, or it would leak.
    CloseHandle(m_Device);
    m_Device = CreateFileW(path.c_str(), kGenericRead, kFileShareRead | kFileShareWrite | kFileShareDelete,
                           kOpenExisting, kFileFlagOverlapped, &error);
    if (!IsOpen())
    {
        ORVEX_ERROR("<RI.Hid> Failed to open asynchronous device handle:\r\n%s", WinErrorToString(error).c_str());
        Close();
        return false;
    }
    m_ReadEvent = CreateEventW(false, false, &error);
    if (m_ReadEvent == nullptr)
    {
        ORVEX_ERROR("<RI.Hid> Failed to create input event for %s:\r\n%s", m_ProductName.c_str(),
                    WinErrorToString(error).c_str());
        Close();
        return false;
    }
    // "Pending" is the normal answer to an overlapped read, so only other errors end the open.
    if (!StartRead(error) && error != kErrorIoPending)
    {
        ORVEX_ERROR("<RI.Hid> Failed to start reading input report for %s:\r\n%s", m_ProductName.c_str(),
                    WinErrorToString(error).c_str());
        Close();
        return false;
    }
    // Set even when the read finished at once; the first ReadReports then collects it like any
    // other.
    m_ReadPending = true;
    return true;
}

// Fills m_Handlers, which maps a report's data index to a button number or to the first axis it
// writes. Buttons are numbered in the order the device lists them, while values are sorted first
// so that axis numbers do not depend on that order across kinds. Returns false only when a
// capability query fails.
bool HidJoystick::MapCapabilities(const HidCaps& caps)
{
    std::vector<HidButtonCaps> buttons(caps.numberInputButtonCaps);
    uint16_t count = caps.numberInputButtonCaps;
    // `count` goes in as the capacity and comes back as the number filled in. With no buttons the
    // query is skipped and counts as a success.
    uint32_t status =
        count > 0 ? HidP_GetButtonCaps(kHidpInput, buttons.data(), &count, m_Preparsed) : kHidpStatusSuccess;
    if (status != kHidpStatusSuccess)
    {
        ORVEX_ERROR("<RI.Hid> Failed to get button caps (%s) for %s.", StatusText(status).c_str(),
                    m_ProductName.c_str());
        return false;
    }
    buttons.resize(count);
    int32_t buttonCounter = 0;
    for (const HidButtonCaps& cap : buttons)
    {
        uint32_t last = cap.isRange ? cap.dataIndexMax : cap.dataIndexMin;
        // The index is wider than the 16-bit limits, so a range ending at 65535 still ends the
        // loop.
        for (uint32_t index = cap.dataIndexMin; index <= last; ++index)
        {
            // emplace keeps the first handler of a data index; a repeated index still uses up a
            // button number.
            m_Handlers.emplace(static_cast<uint16_t>(index), Handler{kHandlerButton, buttonCounter, 0, 0});
            ++buttonCounter;
        }
    }
    // Never shorter than the number of joystick key codes, and longer when the device has more
    // buttons.
    size_t bits = static_cast<size_t>(std::max(buttonCounter, static_cast<int32_t>(kJoystickButtonKeyCount)));
    m_Buttons.resize_with_value(bits, 0);
    m_PreviousButtons.resize_with_value(bits, 0);

    std::vector<HidValueCaps> values(caps.numberInputValueCaps);
    count = caps.numberInputValueCaps;
    status = count > 0 ? HidP_GetValueCaps(kHidpInput, values.data(), &count, m_Preparsed) : kHidpStatusSuccess;
    if (status != kHidpStatusSuccess)
    {
        ORVEX_ERROR("<RI.Hid> Failed to get value caps (%s) for %s.", StatusText(status).c_str(),
                    m_ProductName.c_str());
        return false;
    }
    values.resize(count);
    std::vector<ValueRecord> records;
    uint16_t sliders = 0;
    uint16_t hats = 0;
    for (const HidValueCaps& cap : values)
    {
        uint32_t last = cap.isRange ? cap.dataIndexMax : cap.dataIndexMin;
        for (uint32_t index = cap.dataIndexMin; index <= last; ++index)
        {
            // Usages advance together with data indices: for usageMin 0x30 and dataIndexMin 4,
            // index 6 has usage 0x32.
            uint32_t usage = cap.usageMin + (index - cap.dataIndexMin);
            if (cap.isRange && usage > cap.usageMax)
                usage = cap.usageMax;
            // Axes and sliders count from 0 to the logical maximum read as
            // 16 bits unsigned, so a maximum reported as -1 spans 0..65535.
            int32_t maximum = static_cast<uint16_t>(cap.logicalMax);
            ValueRecord record{0, 0, static_cast<uint16_t>(index), 0, maximum};
            // Usages 0x30 to 0x35 are X, Y, Z, Rx, Ry and Rz and sort as 0 to 5.
            if (caps.usagePage == 1 && usage >= 0x30 && usage <= 0x35)
                record.kind = ValueRecord::kAxis, record.index = static_cast<uint16_t>(usage - 0x30);
            else if (caps.usagePage == 2 && usage == 0xBA)
                record.kind = ValueRecord::kAxis, record.index = 2;
            else if ((caps.usagePage == 1 && usage >= 0x36 && usage <= 0x38) || (caps.usagePage == 2 && usage == 0xBB))
            {
                // Later sliders are dropped and take no axis number.
                if (sliders >= 2)
                    continue;
                record.kind = ValueRecord::kSlider;
                record.index = sliders++;
            }
            else if (caps.usagePage == 1 && usage == 0x39)
            {
                // Only hats with exactly eight positions fit HatDirection: 0 to 7 and 1 to 8 both
                // count 8. The sum is done in 64 bits so extreme limits cannot overflow.
                if (static_cast<int64_t>(cap.logicalMax) - cap.logicalMin + 1 != 8 || hats >= 4)
                    continue;
                record.kind = ValueRecord::kHat;
                record.index = hats++;
                record.minimum = cap.logicalMin;
                record.maximum = cap.logicalMax;
            }
            else
                continue;
            records.push_back(record);
        }
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const ValueRecord& a, const ValueRecord& b)
                     { return a.kind != b.kind ? a.kind < b.kind : a.index < b.index; });
    // Numbers are dealt without gaps. A device with X, Y, Rz, one slider and one hat gets axes 0,
    // 1, 2 and 3, and the hat takes 4 and 5.
    int32_t axis = 0;
    for (const ValueRecord& record : records)
    {
        if (record.kind == ValueRecord::kHat)
        {
            // The hat's state is created only when its handler was really added, and starts as
            // released.
            if (m_Handlers.emplace(record.dataIndex, Handler{kHandlerHat, axis, record.minimum, record.maximum}).second)
            {
                m_Hats[static_cast<uint16_t>(axis)] = -1;
                m_PreviousHats[static_cast<uint16_t>(axis)] = -1;
            }
            // A hat writes a horizontal and a vertical axis, so it takes two numbers.
            axis += 2;
        }
        else
        {
            m_Handlers.emplace(record.dataIndex, Handler{kHandlerAxis, axis, record.minimum, record.maximum});
            axis += 1;
        }
    }
    return true;
}

// True means the read finished at once; false with kErrorIoPending means it is running. The buffer
// and the Overlapped are members because the system writes to them until the read ends, so neither
// may be resized or reset in between.
bool HidJoystick::StartRead(int32_t& error)
{
    m_Overlapped = Overlapped();
    m_Overlapped.event = m_ReadEvent;
    uint32_t bytes = 0;
    return ReadFile(m_Device, m_ReportBuffer.data(), static_cast<uint32_t>(m_ReportBuffer.size()), &bytes,
                    &m_Overlapped, &error);
}

// Also serves half-opened devices: handles, state and preparsed data are released only if held and
// then set to their empty value, so a second call finds nothing to release. m_Path is kept.
void HidJoystick::Close()
{
    // The running read is cancelled first, while its event and Overlapped are still in place.
    if (IsOpen())
        CancelIo(m_Device);
    m_ReadPending = false;
    if (m_ReadEvent != nullptr)
        CloseHandle(m_ReadEvent);
    m_ReadEvent = nullptr;
    m_Overlapped = Overlapped();
    m_Buttons.clear();
    m_PreviousButtons.clear();
    m_Hats.clear();
    m_PreviousHats.clear();
    if (m_State != nullptr)
        m_State->Release();
    m_State = nullptr;
    m_ProductName.clear();
    m_Handlers.clear();
    m_DataList.clear();
    if (m_Preparsed != nullptr)
        HidD_FreePreparsedData(m_Preparsed);
    m_Preparsed = nullptr;
    if (IsOpen())
        CloseHandle(m_Device);
    m_Device = InvalidHandleValue();
}

// Never waits: it takes what has arrived and returns. False means that the device is gone or that
// no new read could be started; a closed device answers true.
bool HidJoystick::ReadReports()
{
    if (!IsOpen())
        return true;
    // The limit keeps a device that reports faster than it is read from holding the caller in this
    // loop.
    for (int32_t attempt = 0; attempt < kMaxReportsPerRead; ++attempt)
    {
        if (m_ReadPending)
        {
            uint32_t bytes = 0;
            int32_t error = 0;
            if (!GetOverlappedResult(m_Device, &m_Overlapped, &bytes, false, &error))
            {
                // Nothing new has arrived; the read stays pending for the next call.
                if (error == kErrorIoIncomplete)
                    return true;
                if (error != kErrorDeviceNotConnected)
                    ORVEX_ERROR("<RI.Hid> Failed to read input report:\r\n%s", WinErrorToString(error).c_str());
                // The failed read is dropped and a new one is tried below, where a disconnection
                // is recognised and handled.
                bytes = 0;
            }
            m_ReadPending = false;
            // Shorter reports are skipped, as the buffer would still hold bytes of an earlier one.
            if (bytes == m_ReportBuffer.size())
                ParseReport(m_ReportBuffer.data(), bytes);
        }
        int32_t error = 0;
        // Finished at once: the next round fetches the result through GetOverlappedResult and
        // parses it.
        if (StartRead(error))
        {
            m_ReadPending = true;
            continue;
        }
        if (error == kErrorIoPending)
        {
            m_ReadPending = true;
            return true;
        }
        if (error == kErrorDeviceNotConnected)
        {
            // Close clears the product name, so the message needs a copy.
            CoreString name = m_ProductName;
            Close();
            ORVEX_WARNING("Joystick disconnected (\"%s\").", name.c_str());
            return false;
        }
        // The device stays open with no read pending, so the next call tries to start one again.
        ORVEX_ERROR("<RI.Hid> Failed to start reading input report:\r\n%s", WinErrorToString(error).c_str());
        return false;
    }
    return true;
}

// Turns one report into changes against the previous one. Axes that the report does not list keep
// their value, while buttons and hats that are not listed count as released.
bool HidJoystick::ParseReport(const uint8_t* report, uint32_t length)
{
    if (m_Preparsed == nullptr || m_State == nullptr)
        return false;
    // Goes in as the list's capacity and comes back as the number of items in this report.
    uint32_t count = static_cast<uint32_t>(m_DataList.size());
    uint32_t status = HidP_GetData(kHidpInput, m_DataList.data(), &count, m_Preparsed, report, length);
    if (status != kHidpStatusSuccess)
    {
        ORVEX_ERROR("<RI.Hid> Failed to get report data (%s).", StatusText(status).c_str());
        return false;
    }
    std::copy(m_Buttons.begin(), m_Buttons.end(), m_PreviousButtons.begin());
    // HID data lists name only the pressed buttons, so a release shows by absence; without this
    // reset a button would stay down.
    std::fill(m_Buttons.begin(), m_Buttons.end(), 0);
    for (auto& hat : m_Hats)
    {
        m_PreviousHats[hat.first] = hat.second;
        hat.second = -1;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const HidData& item = m_DataList[i];
        auto found = m_Handlers.find(item.dataIndex);
        // Data that MapCapabilities gave no handler, such as a third slider, is ignored.
        if (found == m_Handlers.end())
            continue;
        const Handler& handler = found->second;
        switch (handler.kind)
        {
        case kHandlerButton:
            if (static_cast<size_t>(handler.parameter) < m_Buttons.size())
                m_Buttons[static_cast<size_t>(handler.parameter)] = item.On() ? 1 : 0;
            break;
        case kHandlerAxis:
            // Axes beyond those the state holds are mapped but dropped here.
            if (handler.parameter >= 0 && handler.parameter < kJoystickStateAxisCount)
                m_State->axes[handler.parameter] =
                    NormaliseHidAxis(static_cast<int64_t>(item.rawValue), handler.minimum, handler.maximum);
            break;
        case kHandlerHat:
            // Shifts the hat to start at 0: with limits 1 to 8, raw 3 becomes 2, which is right,
            // and raw 0 becomes -1, which is centred.
            m_Hats[static_cast<uint16_t>(handler.parameter)] =
                static_cast<int32_t>(static_cast<int64_t>(item.rawValue) - handler.minimum);
            break;
        }
    }
    // XInput reports each trigger by itself, from 0 to 255, scaled here to 0 to 1. This runs after
    // the handlers, so it replaces what a mapped axis 8 or 9 has just written; a failed query
    // reads as released triggers.
    if (m_State->usesXInput)
    {
        XInputState pad;
        bool ok = XInputGetStateSafe(static_cast<uint32_t>(m_State->xinputSlot), pad) == 0;
        m_State->axes[8] = ok ? pad.gamepad.leftTrigger / 255.0f : 0.0f;
        m_State->axes[9] = ok ? pad.gamepad.rightTrigger / 255.0f : 0.0f;
    }
    // Only changes make events, so a held button gives one press and, later, one release.
    for (size_t b = 0; b < m_Buttons.size(); ++b)
        if (m_Buttons[b] != m_PreviousButtons[b])
            m_State->buttonEvents.push_back(JoystickState::ButtonEvent{static_cast<int32_t>(b), m_Buttons[b] != 0});
    for (const auto& hat : m_Hats)
    {
        // An unchanged hat writes nothing; its two axes still hold the last direction.
        if (hat.second == m_PreviousHats[hat.first])
            continue;
        float x = 0.0f;
        float y = 0.0f;
        HatDirection(hat.second, x, y);
        if (hat.first < kJoystickStateAxisCount)
            m_State->axes[hat.first] = x;
        if (hat.first + 1 < kJoystickStateAxisCount)
            m_State->axes[hat.first + 1] = y;
    }
    return true;
}

// Forgets held buttons and hats, except when the player is activating and the device is open,
// where the state is kept.
bool HidJoystick::ResetButtons(bool activating)
{
    if (activating && IsOpen())
        return true;
    std::fill(m_Buttons.begin(), m_Buttons.end(), 0);
    // Clearing both sets means that the reset itself queues no release events. A button still held
    // gives a new press with the next report.
    std::fill(m_PreviousButtons.begin(), m_PreviousButtons.end(), 0);
    for (auto& hat : m_Hats)
        hat.second = -1;
    for (auto& hat : m_PreviousHats)
        hat.second = -1;
    return true;
}
