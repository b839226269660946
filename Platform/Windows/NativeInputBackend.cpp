#include "Platform/Windows/NativeInputBackend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Kits/Win32/Win32Hid.h"
#include "Kits/Win32/Win32Input.h"
#include "Kits/Win32/Win32System.h"
#include "Kits/Win32/Win32XInput.h"
#include "Platform/Windows/HidJoystick.h"
#include "Platform/Windows/PlatformTime.h"
#include "Platform/Windows/WinErrors.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/PlayerLoop/NativeInputSystem.h"

namespace
{
using namespace win32;

constexpr double kScanInterval = 1.0;
constexpr float kDefaultPollingFrequency = 30.0f;
constexpr uint32_t kDeviceStringBytes = 2048;

// JSON text: strings escaped, fields in the order written.
class JsonObject
{
public:
    void Int(const char* key, int64_t value) { Key(key) += std::to_string(value); }
    void Bool(const char* key, bool value) { Key(key) += value ? "true" : "false"; }
    void String(const char* key, const std::string& value)
    {
        std::string& out = Key(key);
        out += '"';
        for (unsigned char c : value)
        {
            if (c == '"' || c == '\\')
                out += '\\', out += static_cast<char>(c);
            else if (c < 0x20)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out += escaped;
            }
            else
                out += static_cast<char>(c);
        }
        out += '"';
    }
    void Raw(const char* key, const std::string& json) { Key(key) += json; }
    std::string Text() const { return "{" + m_Text + "}"; }

private:
    std::string& Key(const char* key)
    {
        if (!m_Text.empty())
            m_Text += ',';
        m_Text += '"';
        m_Text += key;
        m_Text += "\":";
        return m_Text;
    }
    std::string m_Text;
};

std::string Utf8(const char16_t* text)
{
    return WideToUTF8(text).c_str();
}

void* UsLayout()
{
    static void* s_Layout = LoadKeyboardLayoutA("00000409", kKlfNoTellShell);
    return s_Layout;
}

class KeyboardHandler : public NativeInputDeviceHandler
{
public:
    bool GetControlConfiguration(int32_t control, CoreString& out) override
    {
        uint32_t scanCode = MapVirtualKeyExA(static_cast<uint32_t>(control), kMapvkVkToVsc, UsLayout());
        char16_t name[256] = {};
        std::string symbol;
        if (GetKeyNameTextW(static_cast<int32_t>(scanCode << 16), name, 256) > 0)
            symbol = Utf8(name);
        // The symbol is escaped, so a quote or backslash key keeps the text JSON.
        JsonObject escaped;
        escaped.String("s", symbol);
        std::string quoted = escaped.Text();
        quoted = quoted.substr(5, quoted.size() - 6);
        out = FormatString("{ \"keyCode\" : \"%i\", \"scanCode\" : \"%i\", \"symbol\" : %s }", control,
                           static_cast<int32_t>(scanCode), quoted.c_str());
        return true;
    }
};

KeyboardHandler g_KeyboardHandler;

double MessageTime()
{
    return static_cast<uint32_t>(GetTickCount() - GetStartupTickCount()) / 1000.0;
}

// One HID device the reader has seen.
struct HidDeviceRecord
{
    enum Status
    {
        kPresent = 0,
        kClosed = 1,
        kMissing = 2,
    };
    struct Value
    {
        int32_t last = 0;
        int32_t minimum = 0;
        int32_t maximum = 0;
        bool button = false;
    };
    int32_t status = kClosed;
    int32_t id = -1;
    std::u16string path;
    Handle rawHandle = nullptr;
    Handle file = InvalidHandleValue();
    PreparsedData preparsed = nullptr;
    Handle event = nullptr;
    Overlapped overlapped;
    std::vector<uint8_t> report;
    std::vector<Value> values;
    std::vector<HidData> data;

    bool IsOpen() const { return file != InvalidHandleValue(); }

    void StartRead()
    {
        std::fill(report.begin(), report.end(), 0);
        overlapped = Overlapped();
        overlapped.event = event;
        ReadFile(file, report.data(), static_cast<uint32_t>(report.size()), nullptr, &overlapped, nullptr);
    }

    bool Open()
    {
        file = CreateFileW(path.c_str(), kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting,
                           kFileFlagOverlapped | kFileAttributeNormal, nullptr);
        HidCaps caps;
        if (!IsOpen() || !HidD_GetPreparsedData(file, &preparsed, nullptr) ||
            HidP_GetCaps(preparsed, &caps) != kHidpStatusSuccess)
        {
            Close();
            return false;
        }
        if (caps.inputReportByteLength == 0)
            return true;
        values.assign(caps.numberInputDataIndices, Value());
        std::vector<HidButtonCaps> buttons(caps.numberInputButtonCaps);
        uint16_t count = caps.numberInputButtonCaps;
        if (count > 0 && HidP_GetButtonCaps(kHidpInput, buttons.data(), &count, preparsed) == kHidpStatusSuccess)
            for (const HidButtonCaps& cap : buttons)
                for (uint32_t i = cap.dataIndexMin; i <= (cap.isRange ? cap.dataIndexMax : cap.dataIndexMin); ++i)
                    if (i < values.size())
                        values[i] = Value{0, 0, 1, true};
        std::vector<HidValueCaps> valueCaps(caps.numberInputValueCaps);
        count = caps.numberInputValueCaps;
        if (count > 0 && HidP_GetValueCaps(kHidpInput, valueCaps.data(), &count, preparsed) == kHidpStatusSuccess)
            for (const HidValueCaps& cap : valueCaps)
                for (uint32_t i = cap.dataIndexMin; i <= (cap.isRange ? cap.dataIndexMax : cap.dataIndexMin); ++i)
                    if (i < values.size() && cap.logicalMax > cap.logicalMin)
                        values[i] = Value{0, cap.logicalMin, cap.logicalMax, false};
        report.assign(caps.inputReportByteLength, 0);
        data.assign(HidP_MaxDataListLength(kHidpInput, preparsed), HidData());
        event = CreateEventW(false, false, nullptr);
        StartRead();
        return true;
    }

    void Close()
    {
        if (preparsed != nullptr)
            HidD_FreePreparsedData(preparsed);
        preparsed = nullptr;
        if (IsOpen())
        {
            CancelIo(file);
            CloseHandle(file);
        }
        file = InvalidHandleValue();
        if (event != nullptr)
            CloseHandle(event);
        event = nullptr;
        report.clear();
        values.clear();
        data.clear();
        status = kClosed;
    }
};

const char* UsageOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

std::string ElementJson(uint16_t index, uint16_t page, uint16_t usage, const std::string& name, bool relative,
                        const HidValueCaps* value)
{
    JsonObject json;
    json.Int("index", index);
    json.String("name", name);
    json.String("type", "");
    json.String("collectionType", "");
    json.String("usage", UsageOrEmpty(GetUsageName(page, usage)));
    json.String("usagePage", UsageOrEmpty(GetUsagePageName(page)));
    json.Int("unit", value != nullptr ? value->units : 0);
    json.Int("unitExponent", value != nullptr ? value->unitsExp : 0);
    json.Int("logicalMin", value != nullptr ? value->logicalMin : 0);
    json.Int("logicalMax", value != nullptr ? value->logicalMax : 0);
    json.Int("physicalMin", value != nullptr ? value->physicalMin : 0);
    json.Int("physicalMax", value != nullptr ? value->physicalMax : 0);
    json.Bool("hasNullState", value != nullptr && value->hasNull);
    json.Bool("hasPreferredState", false);
    json.Bool("isArray", false);
    json.Bool("isNonLinear", false);
    json.Bool("isRelative", relative);
    json.Bool("isVirtual", false);
    json.Bool("isWrapping", false);
    return json.Text();
}

std::string IndexedString(Handle file, bool ranged, uint16_t first, uint32_t offset)
{
    char16_t text[kDeviceStringBytes / 2] = {};
    uint32_t index = ranged ? first + offset : first;
    if (index == 0 || !HidD_GetIndexedString(file, index, text, kDeviceStringBytes, nullptr))
        return std::string();
    return Utf8(text);
}

// Describes a new record and reports it; false leaves it closed, unreported.
bool DescribeAndReport(HidDeviceRecord& record)
{
    RawInputDeviceInfo info;
    uint32_t size = sizeof(info);
    if (GetRawInputDeviceInfoW(record.rawHandle, kRidiDeviceInfo, &info, &size, nullptr) == uint32_t(-1) ||
        !record.Open())
        return false;
    auto deviceString = [&](bool (*get)(Handle, char16_t*, uint32_t, int32_t*))
    {
        char16_t text[kDeviceStringBytes / 2] = {};
        return get(record.file, text, kDeviceStringBytes, nullptr) ? Utf8(text) : std::string();
    };
    std::string product = deviceString(&HidD_GetProductString);
    std::string manufacturer = deviceString(&HidD_GetManufacturerString);
    std::string serial = deviceString(&HidD_GetSerialNumberString);
    HidCaps caps;
    HidP_GetCaps(record.preparsed, &caps);
    const char* pageName = GetUsagePageName(caps.usagePage);
    const char* usageName = GetUsageName(caps.usagePage, caps.usage);
    CoreString displayName = FormatString("Windows %s %s %s %s %s (HID)", pageName, usageName, product.c_str(),
                                          manufacturer.c_str(), serial.c_str());
    std::string elements;
    auto add = [&](const std::string& element)
    {
        elements += elements.empty() ? "" : ",";
        elements += element;
    };
    std::vector<HidButtonCaps> buttons(caps.numberInputButtonCaps);
    uint16_t count = caps.numberInputButtonCaps;
    if (count > 0 && HidP_GetButtonCaps(kHidpInput, buttons.data(), &count, record.preparsed) == kHidpStatusSuccess)
        for (const HidButtonCaps& cap : buttons)
        {
            uint32_t last = cap.isRange ? cap.dataIndexMax : cap.dataIndexMin;
            for (uint32_t i = cap.dataIndexMin; i <= last; ++i)
            {
                uint32_t k = i - cap.dataIndexMin;
                uint16_t usage =
                    static_cast<uint16_t>(std::min<uint32_t>(cap.usageMin + k, std::max(cap.usageMax, cap.usageMin)));
                add(ElementJson(static_cast<uint16_t>(i), cap.usagePage, usage,
                                IndexedString(record.file, cap.isStringRange, cap.stringMin, k), !cap.isAbsolute,
                                nullptr));
            }
        }
    std::vector<HidValueCaps> values(caps.numberInputValueCaps);
    count = caps.numberInputValueCaps;
    if (count > 0 && HidP_GetValueCaps(kHidpInput, values.data(), &count, record.preparsed) == kHidpStatusSuccess)
        for (const HidValueCaps& cap : values)
        {
            uint32_t last = cap.isRange ? cap.dataIndexMax : cap.dataIndexMin;
            for (uint32_t i = cap.dataIndexMin; i <= last; ++i)
            {
                uint32_t k = i - cap.dataIndexMin;
                uint16_t usage =
                    static_cast<uint16_t>(std::min<uint32_t>(cap.usageMin + k, std::max(cap.usageMax, cap.usageMin)));
                add(ElementJson(static_cast<uint16_t>(i), cap.usagePage, usage,
                                IndexedString(record.file, cap.isStringRange, cap.stringMin, k), !cap.isAbsolute,
                                &cap));
            }
        }
    JsonObject json;
    bool hid = info.type == kRimTypeHid;
    json.Int("vendorID", hid ? info.vendorId : 0);
    json.Int("productID", hid ? info.productId : 0);
    json.Int("versionNumber", hid ? info.versionNumber : 0);
    json.String("manufacturer", manufacturer);
    json.String("product", product);
    json.String("serialNumber", serial);
    json.String("usage", usageName);
    json.String("usagePage", pageName);
    json.Raw("elements", "[" + elements + "]");
    record.id = ReportNativeInputDevice(displayName, json.Text().c_str(), nullptr);
    record.status = HidDeviceRecord::kPresent;
    return true;
}

double DefaultReaderClock()
{
    return GetTimeSinceStartup();
}

std::atomic<HidReaderClock> g_ReaderClock{&DefaultReaderClock};
std::atomic<uint64_t> g_ReaderPasses{0};

class HidReader
{
public:
    void Start()
    {
        m_Thread.SetName("HIDInput");
        m_Thread.Run(&Entry, this);
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Paused = false;
            m_Quit = true;
        }
        m_Wake.notify_all();
        m_Thread.Stop(true);
    }

    void SetPaused(bool paused)
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Paused = paused;
        }
        m_Wake.notify_all();
    }

private:
    static void* Entry(void* self)
    {
        static_cast<HidReader*>(self)->Run();
        return nullptr;
    }

    void Run()
    {
        while (!m_Thread.IsQuitSignaled())
        {
            {
                std::unique_lock<std::mutex> hold(m_Lock);
                m_Wake.wait(hold, [this] { return !m_Paused || m_Quit; });
                if (m_Quit)
                    break;
            }
            double now = g_ReaderClock.load()();
            if (now - m_LastScan >= kScanInterval)
            {
                Scan();
                m_LastScan = now;
            }
            Read();
            g_ReaderPasses.fetch_add(1);
            float frequency = GetHidPollingFrequency();
            if (!(frequency > 0.0f) || !std::isfinite(frequency))
                frequency = kDefaultPollingFrequency;
            ThreadSleep(1.0 / frequency);
        }
        for (HidDeviceRecord& record : m_Devices)
            record.Close();
        m_Devices.clear();
    }

    void Scan()
    {
        uint32_t count = 0;
        if (GetRawInputDeviceList(nullptr, &count, nullptr) == uint32_t(-1))
            return;
        std::vector<RawInputDeviceListEntry> list(count);
        count = GetRawInputDeviceList(list.data(), &count, nullptr);
        if (count == uint32_t(-1))
            return;
        list.resize(count);
        for (HidDeviceRecord& record : m_Devices)
            if (record.status == HidDeviceRecord::kPresent)
                record.status = HidDeviceRecord::kMissing;
        for (const RawInputDeviceListEntry& entry : list)
        {
            auto byHandle = std::find_if(m_Devices.begin(), m_Devices.end(),
                                         [&](const HidDeviceRecord& r) { return r.rawHandle == entry.device; });
            if (byHandle != m_Devices.end())
            {
                if (byHandle->status == HidDeviceRecord::kMissing)
                    byHandle->status = HidDeviceRecord::kPresent;
                continue;
            }
            uint32_t units = 0;
            GetRawInputDeviceInfoW(entry.device, kRidiDeviceName, nullptr, &units, nullptr);
            std::u16string name(units, u'\0');
            if (units == 0 ||
                GetRawInputDeviceInfoW(entry.device, kRidiDeviceName, name.data(), &units, nullptr) == uint32_t(-1))
                continue;
            name.resize(std::char_traits<char16_t>::length(name.c_str()));
            auto byPath = std::find_if(m_Devices.begin(), m_Devices.end(),
                                       [&](const HidDeviceRecord& r) { return DevicePathsEqual(r.path, name); });
            if (byPath != m_Devices.end())
            {
                byPath->rawHandle = entry.device;
                if (byPath->status == HidDeviceRecord::kClosed && byPath->id != -1 && byPath->Open())
                    QueueDeviceConnectedEvent(byPath->id, -1.0);
                byPath->status =
                    byPath->id != -1 && byPath->IsOpen() ? HidDeviceRecord::kPresent : HidDeviceRecord::kClosed;
                continue;
            }
            HidDeviceRecord& record = m_Devices.emplace_back();
            record.path = name;
            record.rawHandle = entry.device;
            if (!DescribeAndReport(record))
                record.Close();
        }
        for (HidDeviceRecord& record : m_Devices)
            if (record.status == HidDeviceRecord::kMissing)
            {
                QueueDeviceDisconnectedEvent(record.id, -1.0);
                record.Close();
            }
    }

    void Read()
    {
        double time = g_ReaderClock.load()();
        for (HidDeviceRecord& record : m_Devices)
        {
            if (record.status != HidDeviceRecord::kPresent || record.report.empty())
                continue;
            uint32_t bytes = 0;
            int32_t error = 0;
            if (!GetOverlappedResult(record.file, &record.overlapped, &bytes, false, &error))
            {
                // Pending, or the device went away: the scan finds out.
                continue;
            }
            if (bytes == record.report.size())
            {
                uint32_t count = static_cast<uint32_t>(record.data.size());
                if (HidP_GetData(kHidpInput, record.data.data(), &count, record.preparsed, record.report.data(),
                                 bytes) == kHidpStatusSuccess)
                    QueueChanges(record, count, time);
            }
            record.StartRead();
        }
    }

    // Buttons absent from the report are released (their raw value is 0).
    static void QueueChanges(HidDeviceRecord& record, uint32_t count, double time)
    {
        std::vector<int32_t> current(record.values.size());
        std::vector<bool> reported(record.values.size(), false);
        for (size_t i = 0; i < record.values.size(); ++i)
        {
            current[i] = record.values[i].button ? 0 : record.values[i].last;
            reported[i] = record.values[i].button;
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            const HidData& item = record.data[i];
            if (item.dataIndex < current.size())
            {
                current[item.dataIndex] = static_cast<int32_t>(item.rawValue);
                reported[item.dataIndex] = true;
            }
        }
        for (size_t index = 0; index < current.size(); ++index)
        {
            HidDeviceRecord::Value& value = record.values[index];
            if (!reported[index] || current[index] == value.last)
                continue;
            int32_t raw = current[index];
            double normalised = raw;
            if (value.minimum != 0 || value.maximum != 0)
                normalised = value.maximum == value.minimum
                                 ? 0.0
                                 : (static_cast<double>(raw) - value.minimum) /
                                           (static_cast<double>(value.maximum) - value.minimum) * 2.0 -
                                       1.0;
            QueueControlEvent(kNativeInputControl, record.id, time, static_cast<int32_t>(index), raw, normalised);
            value.last = raw;
        }
    }

    Thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Paused = false;
    bool m_Quit = false;
    // A deque: the kit holds each record's overlapped record while a read
    // is pending, so records never move.
    std::deque<HidDeviceRecord> m_Devices;
    double m_LastScan = 0.0;
};

HidReader* g_Reader = nullptr;

bool RegisterMouseForRawInput(WindowHandle window)
{
    RawInputDevice mouse;
    mouse.usagePage = 1;
    mouse.usage = 2;
    mouse.target = window;
    if (RegisterRawInputDevices(&mouse, 1, nullptr))
        return true;
    ConsolePrintf("Could not register mouse for Raw Input!\n");
    return false;
}
} // namespace

NativeInputBackend::NativeInputBackend()
{
    EnableNativeInput();
}

NativeInputBackend::~NativeInputBackend()
{
    Shutdown();
}

bool NativeInputBackend::Init(WindowHandle window)
{
    m_KeyboardId = ReportNativeInputDevice("Windows Generic PC Keyboard", "", &g_KeyboardHandler);
    m_MouseId = ReportNativeInputDevice("Windows Generic PC Mouse", "", nullptr);
    m_TouchId = m_MouseId;
    UsLayout();
    if (g_Reader == nullptr)
    {
        g_Reader = new HidReader();
        g_Reader->Start();
    }
    RegisterMouseForRawInput(window);
    return true;
}

void NativeInputBackend::Shutdown()
{
    if (g_Reader == nullptr)
        return;
    g_Reader->Stop();
    delete g_Reader;
    g_Reader = nullptr;
}

bool NativeInputBackend::SetActive(bool active)
{
    if (g_Reader != nullptr)
        g_Reader->SetPaused(!active);
    return true;
}

bool NativeInputBackend::Retarget(bool, WindowHandle window)
{
    RegisterMouseForRawInput(window);
    return true;
}

int32_t NativeInputBackend::ProcessMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                           bool&)
{
    switch (message)
    {
    case kWmInput:
        QueueMousePacket(lParam);
        break;
    case kWmKeyDown:
    case kWmKeyUp:
    case kWmSysKeyDown:
    case kWmSysKeyUp:
        QueueKeyMessage(lParam);
        break;
    case kWmLButtonDown:
    case kWmLButtonDblClk:
    case kWmRButtonDown:
    case kWmRButtonDblClk:
    case kWmMButtonDown:
    case kWmMButtonDblClk:
    case kWmXButtonDown:
    case kWmXButtonDblClk:
        AcquireMouseCapture(window);
        break;
    case kWmLButtonUp:
    case kWmRButtonUp:
    case kWmMButtonUp:
    case kWmXButtonUp:
        ReleaseMouseCapture();
        break;
    case kWmCaptureChanged:
        ResetCaptureTracking();
        break;
    case kWmTouch:
        QueueTouchMessage(wParam, lParam);
        break;
    default:
        break;
    }
    return 0;
}

void NativeInputBackend::QueueKeyMessage(intptr_t lParam)
{
    uint32_t scanCode = (static_cast<uint32_t>(lParam) >> 16) & 0xFF;
    uint32_t virtualKey = MapVirtualKeyExA(scanCode, kMapvkVscToVk, UsLayout());
    if (virtualKey == 0 || virtualKey > 255)
        return;
    // Without the extended bit left and right keys share their code.
    int32_t keyCode = VirtualKeyToKeyCode(virtualKey);
    static const struct
    {
        uint32_t virtualKey;
        int32_t bit;
    } kModifiers[] = {{kVkLShift, 0x1}, {kVkRShift, 0x2},    {kVkLMenu, 0x4},
                      {kVkRMenu, 0x8},  {kVkLControl, 0x10}, {kVkRControl, 0x20}};
    int32_t modifiers = 0;
    for (const auto& modifier : kModifiers)
        if (GetKeyState(static_cast<int32_t>(modifier.virtualKey)) & 0x8000)
            modifiers |= modifier.bit;
    uint32_t repeat = static_cast<uint32_t>(lParam) & 0xFFFF;
    int32_t type = (lParam & (intptr_t(1) << 31)) != 0 ? kNativeInputKeyUp
                   : repeat <= 1                       ? kNativeInputKeyDown
                                                       : kNativeInputKeyRepeat;
    double time = MessageTime();
    for (uint32_t i = 0; i < std::max<uint32_t>(repeat, 1); ++i)
        QueueKeyEvent(type, m_KeyboardId, time, keyCode, modifiers);
}

void NativeInputBackend::QueueMousePacket(intptr_t rawInput)
{
    RawInput packet;
    uint32_t size = sizeof(packet);
    if (GetRawInputData(rawInput, kRidInput, &packet, &size, sizeof(RawInputHeader), nullptr) == uint32_t(-1) ||
        packet.header.type != kRimTypeMouse)
        return;
    double time = MessageTime();
    if (packet.mouse.flags == kMouseMoveRelative)
    {
        int32_t x = 0;
        int32_t y = 0;
        GetCursorPos(x, y);
        QueueMouseEvent(kNativeInputPointerMoved, m_MouseId, time, static_cast<float>(x), static_cast<float>(y),
                        static_cast<float>(packet.mouse.lastX), static_cast<float>(packet.mouse.lastY), 0);
    }
    static const struct
    {
        uint16_t flag;
        int32_t control;
        int32_t value;
    } kButtons[] = {{kRiMouseLeftButtonDown, 11, 1},   {kRiMouseLeftButtonUp, 11, 0},
                    {kRiMouseRightButtonDown, 12, 1},  {kRiMouseRightButtonUp, 12, 0},
                    {kRiMouseMiddleButtonDown, 13, 1}, {kRiMouseMiddleButtonUp, 13, 0}};
    for (const auto& button : kButtons)
        if (packet.mouse.buttonFlags & button.flag)
            QueueControlEvent(kNativeInputControl, m_MouseId, time, button.control, button.value, button.value);
    if (packet.mouse.buttonFlags & kRiMouseWheel)
        QueueControlEvent(kNativeInputControl, m_MouseId, time, 15, packet.mouse.buttonData, packet.mouse.buttonData);
}

void NativeInputBackend::QueueTouchMessage(uintptr_t wParam, intptr_t touchInput)
{
    uint32_t count = static_cast<uint32_t>(wParam & 0xFFFF);
    void* user32 = GetModuleHandleA("User32.dll");
    auto getInfo = reinterpret_cast<GetTouchInputInfoFunction>(
        user32 != nullptr ? GetProcAddress(user32, "GetTouchInputInfo", nullptr) : nullptr);
    auto close = reinterpret_cast<CloseTouchInputHandleFunction>(
        user32 != nullptr ? GetProcAddress(user32, "CloseTouchInputHandle", nullptr) : nullptr);
    std::vector<TouchInput> points(std::max<uint32_t>(count, kMaxTouchPointsPerMessage));
    if (count == 0 || getInfo == nullptr ||
        getInfo(touchInput, count, points.data(), static_cast<int32_t>(sizeof(TouchInput))) == 0)
        return;
    double time = MessageTime();
    for (uint32_t i = 0; i < count; ++i)
    {
        const TouchInput& point = points[i];
        int32_t type = (point.flags & kTouchEventFMove)   ? kNativeInputPointerMoved
                       : (point.flags & kTouchEventFUp)   ? kNativeInputPointerUp
                       : (point.flags & kTouchEventFDown) ? kNativeInputPointerDown
                                                          : -1;
        if (type < 0)
            continue;
        bool contact = (point.mask & kTouchInputMaskFContact) != 0;
        QueueTouchEvent(type, m_TouchId, time, static_cast<int32_t>(point.id), point.x / 100.0f, point.y / 100.0f,
                        contact ? point.contactWidth / 100.0f : 0.0f, contact ? point.contactHeight / 100.0f : 0.0f);
    }
    if (close != nullptr)
        close(touchInput);
}

void SetHidReaderClock(HidReaderClock clock)
{
    g_ReaderClock.store(clock != nullptr ? clock : &DefaultReaderClock);
}

uint64_t GetHidReaderPassCount()
{
    return g_ReaderPasses.load();
}

const char* GetUsagePageName(uint32_t page)
{
    static const char* const kPages[] = {"Undefined", "GenericDesktop", "Simulation", "VR",        "Sport",
                                         "Game",      "GenericDevice",  "Keyboard",   "LED",       "Button",
                                         "Ordinal",   "Telephony",      "Consumer",   "Digitizer", nullptr,
                                         "PID",       "Unicode"};
    if (page < sizeof(kPages) / sizeof(kPages[0]) && kPages[page] != nullptr)
        return kPages[page];
    switch (page)
    {
    case 20:
        return "AlphanumericDisplay";
    case 64:
        return "Medical";
    case 140:
        return "BarCodeScanner";
    case 141:
        return "Scale";
    case 142:
        return "MagneticStripeReader";
    case 144:
        return "Camera";
    case 145:
        return "Arcade";
    default:
        break;
    }
    if (page >= 128 && page <= 131)
        return "Monitor";
    if (page >= 132 && page <= 135)
        return "Power";
    if (page >= 0xFF00 && page <= 0xFFFF)
        return "VendorDefined";
    return "<UnknownUsagePage>";
}

const char* GetUsageName(uint32_t page, uint32_t usage)
{
    if (page != 1)
        return "<UnknownUsage>";
    struct Run
    {
        uint32_t first;
        std::vector<const char*> names;
    };
    static const Run kRuns[] = {
        {0x00,
         {"Undefined", "Pointer", "Mouse", nullptr, "Joystick", "Gamepad", "Keyboard", "Keypad", "MultiAxisController",
          "TabletPCSystemControls"}},
        {0x30,
         {"X", "Y", "Z", "Rx", "Ry", "Rz", "Slider", "Dial", "Wheel", "Hatswitch", "CountedBuffer", "ByteCount",
          "MotionWakeup", "Start", "Select"}},
        {0x40, {"Vx", "Vy", "Vz", "Vbrx", "Vbry", "Vbrz", "Vno", "FeatureNotification", "ResolutionMultiplier"}},
        {0x80,
         {"SystemControl", "SystemPowerDown", "SystemSleep", "SystemWakeUp", "SystemContextMenu", "SystemMainMenu",
          "SystemAppMenu", "SystemMenuHelp", "SystemMenuExit", "SystemMenuSelect", "SystemMenuRight", "SystemMenuLeft",
          "SystemMenuUp", "SystemMenuDown", "SystemColdRestart", "SystemWarmRestart"}},
        {0x90, {"DPadUp", "DPadDown", "DPadRight", "DPadLeft"}},
        {0xA0,
         {"SystemDock", "SystemUndock", "SystemSetup", "SystemBreak", "SystemDebuggerBreak", "ApplicationBreak",
          "ApplicationDebuggerBreak", "SystemSpeakerMute", "SystemHibernate"}},
        {0xB0,
         {"SystemDisplayInvert", "SystemDisplayInternal", "SystemDisplayExternal", "SystemDisplayBoth",
          "SystemDisplayDual", "SystemDisplayToggle", "SystemDisplaySwap", "SystemDisplayLCDAutoscale"}},
    };
    for (const Run& run : kRuns)
        if (usage >= run.first && usage - run.first < run.names.size() && run.names[usage - run.first] != nullptr)
            return run.names[usage - run.first];
    return "<UnknownGDUsage>";
}
