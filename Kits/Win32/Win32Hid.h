#pragma once

// The devices side of the window kit: HID devices with their capabilities,
// preparsed data, strings and input reports read with overlapped file reads;
// the raw-input device list, device information and mouse registration; raw
// mouse packets; and device-interface notifications.
//
// Devices come from one HidDeviceProvider (none by default: no devices).
// The provider plugs and unplugs devices and delivers their input reports to
// the HidDeviceHost it is attached to; FakeHidProvider does it on a test's
// script. Every plug gives the device a new raw-input handle; its interface
// path stays what the provider named it. A plug or unplug is sent as
// WM_DEVICECHANGE (DBT_DEVICEARRIVAL / DBT_DEVICEREMOVECOMPLETE with a
// device-interface broadcast of the HID class) to every window registered
// with RegisterDeviceNotification, so a provider plugs on the main thread.
//
// Reports: every open device file keeps its own queue of reports (at most
// kHidReportQueueLength, the oldest dropped). An overlapped ReadFile takes
// the oldest queued report at once (success) or stays pending
// (kErrorIoPending) until the next report, which completes it and signals
// the overlapped record's event; GetOverlappedResult without waiting answers
// kErrorIoIncomplete while it is pending. An unplugged device fails pending
// and later reads with kErrorDeviceNotConnected.
//
// The report layout of this kit: byte 0 is the report identifier (0), then
// every data index in order packs its bits from bit 8 on, least significant
// bit first: one bit for a button, bitSize bits for a value. Data indices
// are given at plug time in capability order, buttons first, then values;
// the input report length is 1 + the bytes of those bits. HidP_GetData
// returns one item per pressed button and one per value.
//
// Threading: any thread; the tables take one lock. Providers plug and unplug
// on the main thread (the notifications are sent there); reports may come
// from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Win32/Win32User.h"

namespace win32
{
enum DeviceError : int32_t
{
    kErrorInvalidFunction = 1,
    kErrorFileNotFound = 2,
    kErrorAccessDenied = 5,
    kErrorInsufficientBuffer = 122,
    kErrorIoIncomplete = 996,
    kErrorIoPending = 997,
    kErrorDeviceNotConnected = 1167,
};

typedef void* Handle;
inline Handle InvalidHandleValue()
{
    return reinterpret_cast<Handle>(intptr_t(-1));
}

// The OVERLAPPED record: internal holds the completion status (kStatusPending
// while a read is pending), internalHigh the bytes transferred.
struct Overlapped
{
    uintptr_t internal = 0;
    uintptr_t internalHigh = 0;
    uint32_t offset = 0;
    uint32_t offsetHigh = 0;
    Handle event = nullptr;
};
constexpr uintptr_t kStatusPending = 0x103;

enum HidStatus : uint32_t
{
    kHidpStatusSuccess = 0x00110000u,
    kHidpStatusInvalidPreparsedData = 0xC0110001u,
    kHidpStatusInvalidReportType = 0xC0110002u,
    kHidpStatusInvalidReportLength = 0xC0110003u,
    kHidpStatusBufferTooSmall = 0xC0110007u,
    kHidpStatusIncompatibleReportId = 0xC011000Au,
};

enum HidReportType : int32_t
{
    kHidpInput = 0,
    kHidpOutput = 1,
    kHidpFeature = 2,
};

struct HidCaps
{
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    uint16_t numberInputButtonCaps = 0;
    uint16_t numberInputValueCaps = 0;
    uint16_t numberInputDataIndices = 0;
};

// A single capability has usageMin = its usage, stringMin = its string
// index and dataIndexMin = its data index; the maxima are ignored.
struct HidButtonCaps
{
    uint16_t usagePage = 9;
    uint8_t reportId = 0;
    bool isRange = false;
    bool isStringRange = false;
    bool isAbsolute = true;
    uint16_t usageMin = 0;
    uint16_t usageMax = 0;
    uint16_t stringMin = 0;
    uint16_t stringMax = 0;
    uint16_t dataIndexMin = 0;
    uint16_t dataIndexMax = 0;
};

struct HidValueCaps
{
    uint16_t usagePage = 1;
    uint8_t reportId = 0;
    bool isRange = false;
    bool isStringRange = false;
    bool isAbsolute = true;
    bool hasNull = false;
    // 1..32 bits per value.
    uint16_t bitSize = 8;
    uint32_t units = 0;
    uint32_t unitsExp = 0;
    int32_t logicalMin = 0;
    int32_t logicalMax = 255;
    int32_t physicalMin = 0;
    int32_t physicalMax = 0;
    uint16_t usageMin = 0;
    uint16_t usageMax = 0;
    uint16_t stringMin = 0;
    uint16_t stringMax = 0;
    uint16_t dataIndexMin = 0;
    uint16_t dataIndexMax = 0;
};

// HIDP_DATA: a button item's raw value is 1 (on).
struct HidData
{
    uint16_t dataIndex = 0;
    uint16_t reserved = 0;
    uint32_t rawValue = 0;
    bool On() const { return rawValue != 0; }
};

// One device as a provider offers it. Plugging fills the data indices, the
// capability counts and the report length.
struct HidDeviceDesc
{
    std::u16string path;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    uint32_t versionNumber = 0;
    std::u16string product;
    std::u16string manufacturer;
    std::u16string serialNumber;
    // The top-level collection's usage page and usage.
    HidCaps caps;
    std::vector<HidButtonCaps> buttonCaps;
    std::vector<HidValueCaps> valueCaps;
    // Indexed strings by string index (empty: none).
    std::vector<std::u16string> indexedStrings;
    // CreateFile answers kErrorAccessDenied (a device the system keeps).
    bool accessDenied = false;
};

// Gives the data indices, counts and report length (what plugging does).
void FinalizeHidDevice(HidDeviceDesc& desc);
// A report of the kit's layout with these items (buttons on when their raw
// value is not 0; values cut to their bit size); items of unknown data
// indices are ignored.
std::vector<uint8_t> BuildHidReport(const HidDeviceDesc& desc, const std::vector<HidData>& items);

enum : size_t
{
    kHidReportQueueLength = 64,
};

class HidDeviceHost
{
public:
    // A path already plugged is unplugged first.
    void Plug(const HidDeviceDesc& desc);
    void Unplug(const std::u16string& path);
    void DeliverReport(const std::u16string& path, const uint8_t* bytes, size_t length);
};

class HidDeviceProvider
{
public:
    virtual ~HidDeviceProvider() {}
    virtual void Attach(HidDeviceHost& host) = 0;
    // The host unplugs the provider's devices after this.
    virtual void Detach() = 0;
};

// Detaches the previous provider (its devices are unplugged) and attaches
// this one; null leaves no provider.
void SetHidDeviceProvider(HidDeviceProvider* provider);
HidDeviceProvider* GetHidDeviceProvider();

// Plugs, unplugs and reports on the test's call.
class FakeHidProvider : public HidDeviceProvider
{
public:
    void Attach(HidDeviceHost& host) override { m_Host = &host; }
    void Detach() override { m_Host = nullptr; }
    void Plug(const HidDeviceDesc& desc);
    void Unplug(const std::u16string& path);
    void SendReport(const std::u16string& path, const std::vector<uint8_t>& report);
    // BuildHidReport of the plugged device of that path, then SendReport.
    void SendItems(const std::u16string& path, const std::vector<HidData>& items);

private:
    HidDeviceHost* m_Host = nullptr;
    std::vector<HidDeviceDesc> m_Plugged;
};

enum FileAccess : uint32_t
{
    kGenericRead = 0x80000000u,
    kFileShareRead = 1,
    kFileShareWrite = 2,
    kFileShareDelete = 4,
    kOpenExisting = 3,
    kFileAttributeNormal = 0x80,
    kFileFlagOverlapped = 0x40000000u,
};

// CreateFileW for device paths (compared ignoring ASCII case; the kernel
// form "\??\" matches the user form "\\?\"). InvalidHandleValue with *error
// kErrorFileNotFound for a path that is not plugged.
Handle CreateFileW(const char16_t* path, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags,
                   int32_t* error);
// Closes a device file (cancelling its read) or an event.
bool CloseHandle(Handle handle);
bool CancelIo(Handle file);
// Needs an overlapped file and record; see the top of the file.
bool ReadFile(Handle file, void* buffer, uint32_t size, uint32_t* bytesRead, Overlapped* overlapped, int32_t* error);
bool GetOverlappedResult(Handle file, Overlapped* overlapped, uint32_t* bytesTransferred, bool wait, int32_t* error);
Handle CreateEventW(bool manualReset, bool initialState, int32_t* error);
bool SetEvent(Handle event);
bool ResetEvent(Handle event);
bool IsEventSignaled(Handle event);

// The preparsed data of an open device file; freed with
// HidD_FreePreparsedData.
typedef struct HidPreparsed* PreparsedData;
bool HidD_GetPreparsedData(Handle file, PreparsedData* out, int32_t* error);
bool HidD_FreePreparsedData(PreparsedData data);
// HID class interface GUID (16 bytes).
struct Guid
{
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    bool operator==(const Guid& other) const;
};
void HidD_GetHidGuid(Guid* out);
// Device strings as UTF-16 with a terminator into `size` bytes; false when
// the text and its terminator do not fit or the device has none.
bool HidD_GetProductString(Handle file, char16_t* buffer, uint32_t size, int32_t* error);
bool HidD_GetManufacturerString(Handle file, char16_t* buffer, uint32_t size, int32_t* error);
bool HidD_GetSerialNumberString(Handle file, char16_t* buffer, uint32_t size, int32_t* error);
bool HidD_GetIndexedString(Handle file, uint32_t index, char16_t* buffer, uint32_t size, int32_t* error);

uint32_t HidP_GetCaps(PreparsedData data, HidCaps* caps);
// *length in: capacity, out: the count written (or the count there is).
uint32_t HidP_GetButtonCaps(int32_t type, HidButtonCaps* caps, uint16_t* length, PreparsedData data);
uint32_t HidP_GetValueCaps(int32_t type, HidValueCaps* caps, uint16_t* length, PreparsedData data);
uint32_t HidP_MaxDataListLength(int32_t type, PreparsedData data);
// Decodes an input report of exactly the report length; *length in: the list
// capacity, out: the items written. kHidpStatusBufferTooSmall when the
// items do not fit (the ones that fit are written).
uint32_t HidP_GetData(int32_t type, HidData* list, uint32_t* length, PreparsedData data, const uint8_t* report,
                      uint32_t reportLength);

// Raw input.
enum RawInputType : uint32_t
{
    kRimTypeMouse = 0,
    kRimTypeKeyboard = 1,
    kRimTypeHid = 2,
};
enum RawInputCommand : uint32_t
{
    kRidInput = 0x10000003u,
    kRidiDeviceName = 0x20000007u,
    kRidiDeviceInfo = 0x2000000Bu,
    kRideviceInputSink = 0x100,
};
struct RawInputDeviceListEntry
{
    Handle device = nullptr;
    uint32_t type = 0;
};
struct RawInputDevice
{
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint32_t flags = 0;
    WindowHandle target = nullptr;
};
// RID_DEVICE_INFO (32 bytes): the HID member.
struct RawInputDeviceInfo
{
    uint32_t size = sizeof(RawInputDeviceInfo);
    uint32_t type = 0;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    uint32_t versionNumber = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint32_t reserved[2] = {};
};
static_assert(sizeof(RawInputDeviceInfo) == 32, "the device information is 32 bytes");

struct RawInputHeader
{
    uint32_t type = 0;
    uint32_t size = 0;
    Handle device = nullptr;
    uintptr_t wParam = 0;
};
struct RawMouse
{
    uint16_t flags = 0;
    uint16_t reserved = 0;
    uint16_t buttonFlags = 0;
    int16_t buttonData = 0;
    uint32_t rawButtons = 0;
    int32_t lastX = 0;
    int32_t lastY = 0;
    uint32_t extraInformation = 0;
};
struct RawInput
{
    RawInputHeader header;
    RawMouse mouse;
};
enum RawMouseFlags : uint16_t
{
    kMouseMoveRelative = 0,
    kMouseMoveAbsolute = 1,
    kRiMouseLeftButtonDown = 0x0001,
    kRiMouseLeftButtonUp = 0x0002,
    kRiMouseRightButtonDown = 0x0004,
    kRiMouseRightButtonUp = 0x0008,
    kRiMouseMiddleButtonDown = 0x0010,
    kRiMouseMiddleButtonUp = 0x0020,
    kRiMouseWheel = 0x0400,
    kRiMouseHWheel = 0x0800,
};

// The keyboard and the mouse are always present; then the plugged HID
// devices in plug order. (uint32_t)-1 with *error: kErrorInsufficientBuffer
// (and *count the count needed) when list is too small; with a null list the
// count is written and 0 answered.
uint32_t GetRawInputDeviceList(RawInputDeviceListEntry* list, uint32_t* count, int32_t* error);
// RIDI_DEVICENAME: *size in UTF-16 units (with terminator);
// RIDI_DEVICEINFO: *size in bytes. A null buffer asks the size. Answers the
// units or bytes written, (uint32_t)-1 with kErrorInsufficientBuffer when the
// buffer is too small, kErrorInvalidHandle for an unknown device.
uint32_t GetRawInputDeviceInfoW(Handle device, uint32_t command, void* buffer, uint32_t* size, int32_t* error);
bool RegisterRawInputDevices(const RawInputDevice* devices, uint32_t count, int32_t* error);
// The registrations in force (one per usage page and usage).
std::vector<RawInputDevice> GetRegisteredRawInputDevices();
// The next RegisterRawInputDevices fails with this error (0 clears).
void FailNextRawInputRegistration(int32_t error);

// Posts WM_INPUT to the window with the packet's handle as lParam; the
// packet stays readable until the message is next retrieved again
// (the kit keeps the latest kRawPacketKeep packets).
bool PostRawInput(WindowHandle window, const RawInput& packet, int32_t* error);
// A pointer motion as the mouse registration would deliver it: a relative
// packet when a window registered usage page 1, usage 2.
void DeliverRawMouseMotion(int32_t deltaX, int32_t deltaY);
enum : size_t
{
    kRawPacketKeep = 256,
};
// RID_INPUT; *size in bytes. A null data asks the size.
uint32_t GetRawInputData(intptr_t rawInput, uint32_t command, void* data, uint32_t* size, uint32_t headerSize,
                         int32_t* error);

// Device notifications.
enum DeviceBroadcast : uint32_t
{
    kDbtDeviceArrival = 0x8000,
    kDbtDeviceRemoveComplete = 0x8004,
    kDbtDevtypDeviceInterface = 5,
    kDeviceNotifyAllInterfaceClasses = 4,
};
// DEV_BROADCAST_DEVICEINTERFACE_W; the name runs on past the record.
struct DeviceBroadcastInterface
{
    uint32_t size = 0;
    uint32_t deviceType = 0;
    uint32_t reserved = 0;
    Guid classGuid;
    char16_t name[1] = {};
};
Handle RegisterDeviceNotificationW(WindowHandle window, const DeviceBroadcastInterface* filter, uint32_t flags,
                                   int32_t* error);
bool UnregisterDeviceNotification(Handle notification);

// The XInput shapes (the module is optional; see Win32System.h).
struct XInputGamepad
{
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;
};
struct XInputState
{
    uint32_t packetNumber = 0;
    XInputGamepad gamepad;
};
typedef uint32_t (*XInputGetStateFunction)(uint32_t userIndex, XInputState* state);

// Drops every device, file, event, registration, notification and packet,
// and the provider.
void ResetDeviceState();
} // namespace win32
