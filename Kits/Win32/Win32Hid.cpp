/*
 * Emulates the HID, raw-input and device-notification calls in memory, over one table of plugged
 * devices, open handles and registrations behind a single mutex. A provider plugs devices and
 * delivers reports through HidDeviceHost; a report finishes the overlapped read waiting on a file
 * or joins that file's queue, and HidP_GetData later unpacks it with the layout BuildLayout
 * derives from the description. Raw mouse motion takes another way: it is stored as a numbered
 * packet whose number is posted to the registered window. The mutex is not recursive, so providers
 * and window messages are called after it is released.
 */
#include "Kits/Win32/Win32Hid.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Kits/Win32/Win32Input.h"
#include "Kits/Win32/Win32WindowClasses.h"

namespace
{
using namespace win32;

constexpr uint32_t kStatusFailed = 0xC0000000u;
constexpr uint32_t kErrorOperationAborted = 995;
// The mouse and the keyboard of the raw-input list; plugged devices count
// on from kFirstHidRawHandle.
constexpr uintptr_t kMouseRawHandle = 0x11;
constexpr uintptr_t kKeyboardRawHandle = 0x12;
constexpr uintptr_t kFirstHidRawHandle = 0x100;
constexpr uintptr_t kFirstObjectHandle = 0x10000;
// Data indices beyond this are not given (a bound for odd descriptions).
constexpr uint32_t kMaxDataIndices = 4096;

const Guid kHidClassGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

void SetError(int32_t* error, int32_t value)
{
    if (error != nullptr)
        *error = value;
}

char16_t FoldCase(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The kernel form "\??\" is the user form "\\?\".
std::u16string NormalisePath(const char16_t* path)
{
    std::u16string out;
    for (const char16_t* c = path; c != nullptr && *c != 0; ++c)
        out += FoldCase(*c);
    if (out.size() >= 3 && out[0] == u'\\' && out[1] == u'?' && out[2] == u'?')
        out[1] = u'\\';
    return out;
}

// One plugged device, shared between the device list and the files opened on it. Unplugging takes
// it off the list, but open files keep the description alive and see connected turn false. The
// description does not change once Plug has listed it, so it may be read without the lock.
struct PluggedDevice
{
    HidDeviceDesc desc;
    std::u16string key;
    uintptr_t rawHandle = 0;
    bool connected = true;
};
typedef std::shared_ptr<PluggedDevice> DevicePtr;

// State of one open file. Between calls it has queued reports or a read in flight, not both:
// ReadFile takes a queued report at once, and DeliverReport feeds a pending read before it queues.
struct FileObject
{
    DevicePtr device;
    bool overlapped = false;
    std::deque<std::vector<uint8_t>> reports;
    bool pending = false;
    // The caller's memory, held as bare pointers from ReadFile until CompleteRead; the buffer and
    // the Overlapped must outlive the read.
    void* buffer = nullptr;
    uint32_t size = 0;
    Overlapped* record = nullptr;
};

struct EventObject
{
    bool manualReset = false;
    bool signaled = false;
};

struct KernelObject
{
    bool isFile = false;
    FileObject file;
    EventObject event;
};

// The tables all the calls share, read and written under lock. Helpers that take a DeviceState
// expect their caller to hold it already.
struct DeviceState
{
    std::mutex lock;
    std::vector<DevicePtr> devices;
    std::map<uintptr_t, KernelObject> objects;
    // Runs on through ResetDeviceState, so a stale handle does not match a newer object.
    uintptr_t nextObject = kFirstObjectHandle;
    uintptr_t nextRawHandle = kFirstHidRawHandle;
    HidDeviceProvider* provider = nullptr;
    HidDeviceHost host;
    std::vector<RawInputDevice> registrations;
    int32_t failNextRegistration = 0;
    std::deque<std::pair<uintptr_t, RawInput>> packets;
    uintptr_t nextPacket = 1;
    std::map<uintptr_t, WindowHandle> notifications;
};

// Never destroyed: the kit's tables outlive the engine's allocator.
DeviceState& State()
{
    static DeviceState* state = new DeviceState();
    return *state;
}

DevicePtr FindDevice(DeviceState& state, const std::u16string& key)
{
    for (const DevicePtr& device : state.devices)
        if (device->key == key)
            return device;
    return nullptr;
}

KernelObject* FindObject(DeviceState& state, Handle handle)
{
    auto found = state.objects.find(reinterpret_cast<uintptr_t>(handle));
    return found != state.objects.end() ? &found->second : nullptr;
}

FileObject* FindFile(DeviceState& state, Handle handle)
{
    KernelObject* object = FindObject(state, handle);
    return object != nullptr && object->isFile ? &object->file : nullptr;
}

// A null, closed or non-event handle is ignored, so a read without an event still completes.
void SignalEventLocked(DeviceState& state, Handle event)
{
    KernelObject* object = FindObject(state, event);
    if (object != nullptr && !object->isFile)
        object->event.signaled = true;
}

// Finishes the read in flight, whose record must be set, and frees the file for the next one. A
// report is cut to the caller's buffer: 64 bytes into room for 16 give 16, and the rest is lost.
// Failures pass a null report and give 0 bytes.
void CompleteRead(DeviceState& state, FileObject& file, uint32_t status, const std::vector<uint8_t>* report)
{
    uint32_t bytes = 0;
    if (report != nullptr)
    {
        bytes = static_cast<uint32_t>(std::min<size_t>(report->size(), file.size));
        std::memcpy(file.buffer, report->data(), bytes);
    }
    file.record->internal = status;
    file.record->internalHigh = bytes;
    // The event handle comes from the record, so signal before the record pointer is cleared.
    SignalEventLocked(state, file.record->event);
    file.pending = false;
    file.record = nullptr;
    file.buffer = nullptr;
}

// Error 995 (0x3E3) becomes 0xC00003E3, which GetOverlappedResult turns back into 995.
uint32_t FailedStatus(int32_t error)
{
    return kStatusFailed | static_cast<uint32_t>(error);
}

// One field of the report layout.
struct ReportField
{
    uint16_t dataIndex;
    bool button;
    uint16_t bitSize;
    uint32_t bitOffset;
};

// Usages 1 to 10 take 10 data indices; a single usage, or a range that ends below its start, takes
// one.
uint32_t CapabilityIndexCount(bool isRange, uint16_t usageMin, uint16_t usageMax)
{
    return isRange && usageMax >= usageMin ? static_cast<uint32_t>(usageMax - usageMin) + 1 : 1;
}

// Lays the fields end to end without padding, buttons first at one bit, then values at their bit
// size. FinalizeHidDevice must have set the data indices. Ten buttons and one 16-bit value put the
// buttons at bits 8 to 17 and the value at bits 18 to 33, across byte borders.
std::vector<ReportField> BuildLayout(const HidDeviceDesc& desc)
{
    std::vector<ReportField> fields;
    // The first byte is the report ID, which HidP_GetData requires to be 0.
    uint32_t bit = 8;
    for (const HidButtonCaps& cap : desc.buttonCaps)
        for (uint32_t index = cap.dataIndexMin; index <= cap.dataIndexMax && index < kMaxDataIndices; ++index)
        {
            fields.push_back(ReportField{static_cast<uint16_t>(index), true, 1, bit});
            bit += 1;
        }
    for (const HidValueCaps& cap : desc.valueCaps)
    {
        uint16_t bits = std::clamp<uint16_t>(cap.bitSize, 1, 32);
        for (uint32_t index = cap.dataIndexMin; index <= cap.dataIndexMax && index < kMaxDataIndices; ++index)
        {
            fields.push_back(ReportField{static_cast<uint16_t>(index), false, bits, bit});
            bit += bits;
        }
    }
    return fields;
}

// Gathers bits lowest first; offset 18 is bit 2 of byte 2. The report must cover the span, and
// count may be at most 32, the width of the result.
uint32_t ReadBits(const uint8_t* report, uint32_t offset, uint16_t count)
{
    uint32_t value = 0;
    for (uint16_t i = 0; i < count; ++i)
    {
        uint32_t bit = offset + i;
        if (report[bit / 8] & (1u << (bit % 8)))
            value |= 1u << i;
    }
    return value;
}

// Sets bits but does not clear them, so the target must start zeroed. Higher bits of value are
// left out: 0x1FF in an 8-bit field stores 0xFF.
void WriteBits(uint8_t* report, uint32_t offset, uint16_t count, uint32_t value)
{
    for (uint16_t i = 0; i < count; ++i)
    {
        uint32_t bit = offset + i;
        if (value & (1u << i))
            report[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
}

// The size is in bytes and must cover the terminator: a three-letter text needs 8. An empty text
// fails with kErrorInvalidParameter, whatever the buffer. On failure the buffer is not written.
bool CopyString(const std::u16string& text, char16_t* buffer, uint32_t size, int32_t* error)
{
    if (text.empty() || buffer == nullptr || (text.size() + 1) * sizeof(char16_t) > size)
    {
        SetError(error, text.empty() ? int32_t(kErrorInvalidParameter) : int32_t(kErrorInsufficientBuffer));
        return false;
    }
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    SetError(error, kErrorNone);
    return true;
}

// The device behind an open file, or null with *error.
DevicePtr FileDevice(Handle file, int32_t* error)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    FileObject* object = FindFile(state, file);
    if (object == nullptr)
    {
        SetError(error, kErrorInvalidHandle);
        return nullptr;
    }
    if (!object->device->connected)
    {
        SetError(error, kErrorDeviceNotConnected);
        return nullptr;
    }
    return object->device;
}

// Tells the registered windows that a device came or went. Call it without the lock: a window's
// handler may open, read or close devices, and those calls lock again.
void SendDeviceChange(uint32_t event, const std::u16string& path)
{
    // Copied out under the lock; the set sends one message to a window that registered several
    // times.
    std::set<WindowHandle> windows;
    {
        DeviceState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        for (const auto& entry : state.notifications)
            windows.insert(entry.second);
    }
    if (windows.empty())
        return;
    // The path varies in length, so the message is a byte buffer with room for the struct plus the
    // whole path and its terminator. It dies when this function returns, so a handler that needs
    // the path later must copy it.
    std::vector<uint8_t> bytes(sizeof(DeviceBroadcastInterface) + (path.size() + 1) * sizeof(char16_t), 0);
    DeviceBroadcastInterface* broadcast = new (bytes.data()) DeviceBroadcastInterface();
    broadcast->size = static_cast<uint32_t>(bytes.size());
    broadcast->deviceType = kDbtDevtypDeviceInterface;
    broadcast->classGuid = kHidClassGuid;
    std::memcpy(broadcast->name, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    for (WindowHandle window : windows)
        if (IsWindow(window))
            SendMessage(window, kWmDeviceChange, event, reinterpret_cast<intptr_t>(broadcast));
}
} // namespace

namespace win32
{
bool Guid::operator==(const Guid& other) const
{
    return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
           std::memcmp(data4, other.data4, sizeof(data4)) == 0;
}

// Numbers the data indices and derives the counts and the report length, overwriting what the
// description held there. Ten buttons take 0 to 9 and a following value takes 10. BuildLayout
// depends on these numbers, so it runs after them. Repeating the call gives the same result.
void FinalizeHidDevice(HidDeviceDesc& desc)
{
    uint32_t next = 0;
    for (HidButtonCaps& cap : desc.buttonCaps)
    {
        uint32_t count = CapabilityIndexCount(cap.isRange, cap.usageMin, cap.usageMax);
        // Once the 4096 indices are used up, a minimum of 4096 and a maximum of 4095 make an empty
        // range, for which BuildLayout adds no field.
        cap.dataIndexMin = static_cast<uint16_t>(std::min(next, kMaxDataIndices));
        next = std::min(next + count, kMaxDataIndices);
        cap.dataIndexMax = static_cast<uint16_t>(next - 1);
    }
    for (HidValueCaps& cap : desc.valueCaps)
    {
        cap.bitSize = std::clamp<uint16_t>(cap.bitSize, 1, 32);
        uint32_t count = CapabilityIndexCount(cap.isRange, cap.usageMin, cap.usageMax);
        cap.dataIndexMin = static_cast<uint16_t>(std::min(next, kMaxDataIndices));
        next = std::min(next + count, kMaxDataIndices);
        cap.dataIndexMax = static_cast<uint16_t>(next - 1);
    }
    desc.caps.numberInputButtonCaps = static_cast<uint16_t>(desc.buttonCaps.size());
    desc.caps.numberInputValueCaps = static_cast<uint16_t>(desc.valueCaps.size());
    desc.caps.numberInputDataIndices = static_cast<uint16_t>(next);
    // Starts with the ID byte, so a device without fields still has a 1-byte report. Ten buttons
    // and a 16-bit value end at bit 34, and (34 + 7) / 8 gives 5 bytes.
    uint32_t bits = 8;
    for (const ReportField& field : BuildLayout(desc))
        bits = std::max(bits, field.bitOffset + field.bitSize);
    desc.caps.inputReportByteLength = static_cast<uint16_t>((bits + 7) / 8);
}

// Packs items the way HidP_GetData unpacks them; desc must have been through FinalizeHidDevice.
// The report starts zeroed, so a button without an item is up and a value without one is 0. Items
// with an unknown index are ignored, and repeated ones are merged with OR.
std::vector<uint8_t> BuildHidReport(const HidDeviceDesc& desc, const std::vector<HidData>& items)
{
    std::vector<uint8_t> report(desc.caps.inputReportByteLength, 0);
    std::vector<ReportField> fields = BuildLayout(desc);
    for (const HidData& item : items)
        for (const ReportField& field : fields)
            if (field.dataIndex == item.dataIndex && (field.bitOffset + field.bitSize + 7) / 8 <= report.size())
                WriteBits(report.data(), field.bitOffset, field.bitSize,
                          field.button ? (item.rawValue != 0 ? 1u : 0u) : item.rawValue);
    return report;
}

// Plugging a path again replaces the old device: windows see a removal and then an arrival, and
// files open on the old one are cut off.
void HidDeviceHost::Plug(const HidDeviceDesc& desc)
{
    Unplug(desc.path);
    auto device = std::make_shared<PluggedDevice>();
    device->desc = desc;
    FinalizeHidDevice(device->desc);
    device->key = NormalisePath(desc.path.c_str());
    {
        DeviceState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        device->rawHandle = state.nextRawHandle++;
        state.devices.push_back(device);
    }
    // Sent once the device is listed, so a handler can open it straight away.
    SendDeviceChange(kDbtDeviceArrival, desc.path);
}

// Takes the device off the list, empties its files' queues and fails their pending reads. Its
// handles stay open until CloseHandle, but later reads report that the device is not connected. A
// path that is not plugged sends no message.
void HidDeviceHost::Unplug(const std::u16string& path)
{
    std::u16string key = NormalisePath(path.c_str());
    std::u16string name;
    {
        DeviceState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        DevicePtr device = FindDevice(state, key);
        if (device == nullptr)
            return;
        name = device->desc.path;
        device->connected = false;
        std::erase(state.devices, device);
        for (auto& entry : state.objects)
        {
            FileObject& file = entry.second.file;
            if (entry.second.isFile && file.device == device)
            {
                file.reports.clear();
                if (file.pending)
                    CompleteRead(state, file, FailedStatus(kErrorDeviceNotConnected), nullptr);
            }
        }
    }
    SendDeviceChange(kDbtDeviceRemoveComplete, name);
}

// Gives each file open on the device its own copy. A waiting read takes the report directly;
// otherwise it is queued. An unknown path is ignored.
void HidDeviceHost::DeliverReport(const std::u16string& path, const uint8_t* bytes, size_t length)
{
    std::u16string key = NormalisePath(path.c_str());
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    DevicePtr device = FindDevice(state, key);
    if (device == nullptr)
        return;
    std::vector<uint8_t> report(bytes, bytes + length);
    for (auto& entry : state.objects)
    {
        FileObject& file = entry.second.file;
        if (!entry.second.isFile || file.device != device)
            continue;
        if (file.pending)
            CompleteRead(state, file, 0, &report);
        else
        {
            // A full queue drops its oldest report, so a slow reader keeps the latest ones.
            if (file.reports.size() >= kHidReportQueueLength)
                file.reports.pop_front();
            file.reports.push_back(report);
        }
    }
}

// Swaps the provider, then unplugs the devices left from the old one before attaching the new one.
// Null just detaches. Detach, Unplug and Attach run without the lock, because Unplug takes it
// itself and a provider may plug devices while attaching.
void SetHidDeviceProvider(HidDeviceProvider* provider)
{
    DeviceState& state = State();
    HidDeviceProvider* previous = nullptr;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        previous = state.provider;
        state.provider = provider;
    }
    if (previous != nullptr)
    {
        previous->Detach();
        // Unplug erases from the device list, so the paths are copied before the loop.
        std::vector<std::u16string> paths;
        {
            std::lock_guard<std::mutex> hold(state.lock);
            for (const DevicePtr& device : state.devices)
                paths.push_back(device->desc.path);
        }
        for (const std::u16string& path : paths)
            state.host.Unplug(path);
    }
    if (provider != nullptr)
        provider->Attach(state.host);
}

HidDeviceProvider* GetHidDeviceProvider()
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.provider;
}

// Keeps a finished copy, whose layout SendItems needs, and hands the raw description to the host,
// which finishes its own. Without a host the device is just remembered. Paths are matched exactly
// here, without the host's case folding.
void FakeHidProvider::Plug(const HidDeviceDesc& desc)
{
    HidDeviceDesc finished = desc;
    FinalizeHidDevice(finished);
    std::erase_if(m_Plugged, [&](const HidDeviceDesc& entry) { return entry.path == desc.path; });
    m_Plugged.push_back(finished);
    if (m_Host != nullptr)
        m_Host->Plug(desc);
}

void FakeHidProvider::Unplug(const std::u16string& path)
{
    std::erase_if(m_Plugged, [&](const HidDeviceDesc& entry) { return entry.path == path; });
    if (m_Host != nullptr)
        m_Host->Unplug(path);
}

void FakeHidProvider::SendReport(const std::u16string& path, const std::vector<uint8_t>& report)
{
    if (m_Host != nullptr)
        m_Host->DeliverReport(path, report.data(), report.size());
}

void FakeHidProvider::SendItems(const std::u16string& path, const std::vector<HidData>& items)
{
    for (const HidDeviceDesc& desc : m_Plugged)
        if (desc.path == path)
            SendReport(path, BuildHidReport(desc, items));
}

// Opens a plugged device by its path; the unnamed arguments have no effect. Two opens of one
// device give separate handles with separate queues, and a new handle sees reports delivered from
// then on. Failure gives InvalidHandleValue().
Handle CreateFileW(const char16_t* path, uint32_t, uint32_t, uint32_t, uint32_t flags, int32_t* error)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    DevicePtr device = path != nullptr ? FindDevice(state, NormalisePath(path)) : nullptr;
    if (device == nullptr)
    {
        SetError(error, kErrorFileNotFound);
        return InvalidHandleValue();
    }
    if (device->desc.accessDenied)
    {
        SetError(error, kErrorAccessDenied);
        return InvalidHandleValue();
    }
    uintptr_t handle = state.nextObject++;
    KernelObject& object = state.objects[handle];
    object.isFile = true;
    object.file.device = device;
    // Without kFileFlagOverlapped the open succeeds and strings can be read, but ReadFile refuses
    // the handle.
    object.file.overlapped = (flags & kFileFlagOverlapped) != 0;
    SetError(error, kErrorNone);
    return reinterpret_cast<Handle>(handle);
}

// Closes files and events; notification handles live in another table. A read in flight is
// forgotten with its file, so its buffer is not written afterwards.
bool CloseHandle(Handle handle)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.objects.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
}

// Ends a pending read with error 995 and signals its event. An open file with nothing in flight
// also answers true.
bool CancelIo(Handle handle)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    FileObject* file = FindFile(state, handle);
    if (file == nullptr)
        return false;
    if (file->pending)
        CompleteRead(state, *file, FailedStatus(kErrorOperationAborted), nullptr);
    return true;
}

// Starts an overlapped read. A queued report finishes it at once and gives true. Otherwise it
// answers false with kErrorIoPending, which means started, and DeliverReport, Unplug or CancelIo
// finishes it later.
bool ReadFile(Handle handle, void* buffer, uint32_t size, uint32_t* bytesRead, Overlapped* overlapped, int32_t* error)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    FileObject* file = FindFile(state, handle);
    if (file == nullptr)
    {
        SetError(error, kErrorInvalidHandle);
        return false;
    }
    if (!file->overlapped || overlapped == nullptr || buffer == nullptr || file->pending)
    {
        // Blocking reads and a second read in flight are not offered.
        SetError(error, kErrorInvalidParameter);
        return false;
    }
    if (!file->device->connected)
    {
        SetError(error, kErrorDeviceNotConnected);
        return false;
    }
    // The read is set up as pending even when a report waits, because CompleteRead fills the
    // caller's memory through these fields.
    file->pending = true;
    file->buffer = buffer;
    file->size = size;
    file->record = overlapped;
    overlapped->internal = kStatusPending;
    overlapped->internalHigh = 0;
    if (file->reports.empty())
    {
        SetError(error, kErrorIoPending);
        return false;
    }
    std::vector<uint8_t> report = std::move(file->reports.front());
    file->reports.pop_front();
    CompleteRead(state, *file, 0, &report);
    if (bytesRead != nullptr)
        *bytesRead = static_cast<uint32_t>(overlapped->internalHigh);
    SetError(error, kErrorNone);
    return true;
}

// Polls a read through its record; the handle must name an open file but is not matched to the
// record. A failed read still writes its byte count, 0, before it gives false with the error it
// ended with.
bool GetOverlappedResult(Handle handle, Overlapped* overlapped, uint32_t* bytesTransferred, bool, int32_t* error)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (FindFile(state, handle) == nullptr || overlapped == nullptr)
    {
        SetError(error, kErrorInvalidHandle);
        return false;
    }
    if (overlapped->internal == kStatusPending)
    {
        // Waiting is not offered: a poll answers what is there.
        SetError(error, kErrorIoIncomplete);
        return false;
    }
    if (bytesTransferred != nullptr)
        *bytesTransferred = static_cast<uint32_t>(overlapped->internalHigh);
    // Both top bits must be set for a failure; the rest is the error that FailedStatus put in.
    if ((overlapped->internal & kStatusFailed) == kStatusFailed)
    {
        SetError(error, static_cast<int32_t>(overlapped->internal & ~kStatusFailed));
        return false;
    }
    SetError(error, kErrorNone);
    return true;
}

Handle CreateEventW(bool manualReset, bool initialState, int32_t* error)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    uintptr_t handle = state.nextObject++;
    KernelObject& object = state.objects[handle];
    object.event.manualReset = manualReset;
    object.event.signaled = initialState;
    SetError(error, kErrorNone);
    return reinterpret_cast<Handle>(handle);
}

bool SetEvent(Handle event)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    KernelObject* object = FindObject(state, event);
    if (object == nullptr || object->isFile)
        return false;
    object->event.signaled = true;
    return true;
}

bool ResetEvent(Handle event)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    KernelObject* object = FindObject(state, event);
    if (object == nullptr || object->isFile)
        return false;
    object->event.signaled = false;
    return true;
}

bool IsEventSignaled(Handle event)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    KernelObject* object = FindObject(state, event);
    return object != nullptr && !object->isFile && object->event.signaled;
}

// A description parsed once, with its own copies, so it works on after the file is closed or the
// device unplugged.
struct HidPreparsed
{
    HidDeviceDesc desc;
    std::vector<ReportField> fields;
};
} // namespace win32

namespace win32
{
// The caller owns the result and gives it back through HidD_FreePreparsedData. *error is written
// when the file has no connected device, and left alone otherwise.
bool HidD_GetPreparsedData(Handle file, PreparsedData* out, int32_t* error)
{
    DevicePtr device = FileDevice(file, error);
    if (device == nullptr || out == nullptr)
        return false;
    HidPreparsed* data = new HidPreparsed{device->desc, BuildLayout(device->desc)};
    *out = data;
    return true;
}

bool HidD_FreePreparsedData(PreparsedData data)
{
    delete data;
    return data != nullptr;
}

void HidD_GetHidGuid(Guid* out)
{
    if (out != nullptr)
        *out = kHidClassGuid;
}

bool HidD_GetProductString(Handle file, char16_t* buffer, uint32_t size, int32_t* error)
{
    DevicePtr device = FileDevice(file, error);
    return device != nullptr && CopyString(device->desc.product, buffer, size, error);
}

bool HidD_GetManufacturerString(Handle file, char16_t* buffer, uint32_t size, int32_t* error)
{
    DevicePtr device = FileDevice(file, error);
    return device != nullptr && CopyString(device->desc.manufacturer, buffer, size, error);
}

bool HidD_GetSerialNumberString(Handle file, char16_t* buffer, uint32_t size, int32_t* error)
{
    DevicePtr device = FileDevice(file, error);
    return device != nullptr && CopyString(device->desc.serialNumber, buffer, size, error);
}

bool HidD_GetIndexedString(Handle file, uint32_t index, char16_t* buffer, uint32_t size, int32_t* error)
{
    DevicePtr device = FileDevice(file, error);
    if (device == nullptr)
        return false;
    if (index >= device->desc.indexedStrings.size())
    {
        SetError(error, kErrorInvalidParameter);
        return false;
    }
    return CopyString(device->desc.indexedStrings[index], buffer, size, error);
}

uint32_t HidP_GetCaps(PreparsedData data, HidCaps* caps)
{
    if (data == nullptr || caps == nullptr)
        return kHidpStatusInvalidPreparsedData;
    *caps = data->desc.caps;
    return kHidpStatusSuccess;
}

namespace
{
// Shared by the button and value queries. *length goes in as the room in elements and comes out as
// the number available: three entries with room for two copy two, set *length to 3 and answer
// kHidpStatusBufferTooSmall. Report types other than input succeed with 0 entries.
template<typename Caps>
uint32_t CopyCaps(int32_t type, const std::vector<Caps>& source, Caps* out, uint16_t* length, PreparsedData data)
{
    if (data == nullptr || length == nullptr)
        return kHidpStatusInvalidPreparsedData;
    if (type != kHidpInput)
    {
        *length = 0;
        return kHidpStatusSuccess;
    }
    uint16_t count = static_cast<uint16_t>(std::min<size_t>(source.size(), *length));
    for (uint16_t i = 0; i < count && out != nullptr; ++i)
        out[i] = source[i];
    bool fits = source.size() <= *length;
    *length = fits ? count : static_cast<uint16_t>(source.size());
    return fits ? kHidpStatusSuccess : kHidpStatusBufferTooSmall;
}
} // namespace

uint32_t HidP_GetButtonCaps(int32_t type, HidButtonCaps* caps, uint16_t* length, PreparsedData data)
{
    // The empty list covers null data, which would otherwise be dereferenced before CopyCaps can
    // reject it.
    return CopyCaps(type, data != nullptr ? data->desc.buttonCaps : std::vector<HidButtonCaps>(), caps, length, data);
}

uint32_t HidP_GetValueCaps(int32_t type, HidValueCaps* caps, uint16_t* length, PreparsedData data)
{
    return CopyCaps(type, data != nullptr ? data->desc.valueCaps : std::vector<HidValueCaps>(), caps, length, data);
}

uint32_t HidP_MaxDataListLength(int32_t type, PreparsedData data)
{
    // One slot per field is enough, since HidP_GetData gives at most one item for a field.
    return data != nullptr && type == kHidpInput ? static_cast<uint32_t>(data->fields.size()) : 0;
}

// Unpacks a report into items. A button is listed when pressed and left out when up; a value is
// listed even at 0. With ten buttons and a value, pressing index 3 sets bit 3 of byte 1 and gives
// index 3 with 1, then index 10 with the value. Values are raw unsigned bits, without sign
// extension.
uint32_t HidP_GetData(int32_t type, HidData* list, uint32_t* length, PreparsedData data, const uint8_t* report,
                      uint32_t reportLength)
{
    if (data == nullptr || length == nullptr)
        return kHidpStatusInvalidPreparsedData;
    if (type != kHidpInput)
        return kHidpStatusInvalidReportType;
    if (report == nullptr || reportLength != data->desc.caps.inputReportByteLength)
        return kHidpStatusInvalidReportLength;
    if (report[0] != 0)
        return kHidpStatusIncompatibleReportId;
    uint32_t capacity = list != nullptr ? *length : 0;
    uint32_t count = 0;
    bool tooSmall = false;
    for (const ReportField& field : data->fields)
    {
        uint32_t raw = ReadBits(report, field.bitOffset, field.bitSize);
        if (field.button && raw == 0)
            continue;
        // When the list is full, the items so far stay and *length gives their count, not the room
        // needed.
        if (count >= capacity)
        {
            tooSmall = true;
            break;
        }
        list[count].dataIndex = field.dataIndex;
        list[count].reserved = 0;
        list[count].rawValue = raw;
        ++count;
    }
    *length = count;
    return tooSmall ? kHidpStatusBufferTooSmall : kHidpStatusSuccess;
}

// Lists the mouse and the keyboard, then the plugged devices in plug order, so one plugged device
// makes 3 entries. A null list asks for the count and returns 0; too little room sets the count
// and returns 0xFFFFFFFF.
uint32_t GetRawInputDeviceList(RawInputDeviceListEntry* list, uint32_t* count, int32_t* error)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (count == nullptr)
    {
        SetError(error, kErrorInvalidParameter);
        return static_cast<uint32_t>(-1);
    }
    std::vector<RawInputDeviceListEntry> entries;
    entries.push_back({reinterpret_cast<Handle>(kMouseRawHandle), kRimTypeMouse});
    entries.push_back({reinterpret_cast<Handle>(kKeyboardRawHandle), kRimTypeKeyboard});
    for (const DevicePtr& device : state.devices)
        entries.push_back({reinterpret_cast<Handle>(device->rawHandle), kRimTypeHid});
    uint32_t needed = static_cast<uint32_t>(entries.size());
    if (list == nullptr)
    {
        *count = needed;
        SetError(error, kErrorNone);
        return 0;
    }
    if (*count < needed)
    {
        *count = needed;
        SetError(error, kErrorInsufficientBuffer);
        return static_cast<uint32_t>(-1);
    }
    std::copy(entries.begin(), entries.end(), list);
    SetError(error, kErrorNone);
    return needed;
}

// Answers for the two built-in handles and the plugged devices. *size counts UTF-16 units with the
// terminator for a name, but bytes for the device info. A null buffer stores the size needed and
// returns 0.
uint32_t GetRawInputDeviceInfoW(Handle device, uint32_t command, void* buffer, uint32_t* size, int32_t* error)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    uintptr_t key = reinterpret_cast<uintptr_t>(device);
    const PluggedDevice* hid = nullptr;
    for (const DevicePtr& entry : state.devices)
        if (entry->rawHandle == key)
            hid = entry.get();
    if (size == nullptr || (hid == nullptr && key != kMouseRawHandle && key != kKeyboardRawHandle))
    {
        SetError(error, size == nullptr ? int32_t(kErrorInvalidParameter) : int32_t(kErrorInvalidHandle));
        return static_cast<uint32_t>(-1);
    }
    if (command == kRidiDeviceName)
    {
        std::u16string name = hid != nullptr
                                  ? hid->desc.path
                                  : (key == kMouseRawHandle ? u"\\\\?\\ROOT#MOUSE#0000" : u"\\\\?\\ROOT#KEYBOARD#0000");
        uint32_t units = static_cast<uint32_t>(name.size() + 1);
        if (buffer == nullptr || *size < units)
        {
            bool asked = buffer == nullptr;
            *size = units;
            SetError(error, asked ? int32_t(kErrorNone) : int32_t(kErrorInsufficientBuffer));
            return asked ? 0 : static_cast<uint32_t>(-1);
        }
        std::memcpy(buffer, name.c_str(), units * sizeof(char16_t));
        SetError(error, kErrorNone);
        return units;
    }
    if (command == kRidiDeviceInfo)
    {
        RawInputDeviceInfo info;
        if (hid != nullptr)
        {
            info.type = kRimTypeHid;
            info.vendorId = hid->desc.vendorId;
            info.productId = hid->desc.productId;
            info.versionNumber = hid->desc.versionNumber;
            info.usagePage = hid->desc.caps.usagePage;
            info.usage = hid->desc.caps.usage;
        }
        else
            info.type = key == kMouseRawHandle ? kRimTypeMouse : kRimTypeKeyboard;
        if (buffer == nullptr || *size < sizeof(info))
        {
            bool asked = buffer == nullptr;
            *size = sizeof(info);
            SetError(error, asked ? int32_t(kErrorNone) : int32_t(kErrorInsufficientBuffer));
            return asked ? 0 : static_cast<uint32_t>(-1);
        }
        std::memcpy(buffer, &info, sizeof(info));
        SetError(error, kErrorNone);
        return sizeof(info);
    }
    SetError(error, kErrorInvalidParameter);
    return static_cast<uint32_t>(-1);
}

// Keeps one registration per usage page and usage: a later one replaces the earlier, also within
// one call. A failure armed by FailNextRawInputRegistration comes before the argument checks, is
// used up by this call and leaves the registrations unchanged.
bool RegisterRawInputDevices(const RawInputDevice* devices, uint32_t count, int32_t* error)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.failNextRegistration != 0)
    {
        SetError(error, state.failNextRegistration);
        state.failNextRegistration = 0;
        return false;
    }
    if (devices == nullptr || count == 0)
    {
        SetError(error, kErrorInvalidParameter);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        std::erase_if(state.registrations, [&](const RawInputDevice& entry)
                      { return entry.usagePage == devices[i].usagePage && entry.usage == devices[i].usage; });
        state.registrations.push_back(devices[i]);
    }
    SetError(error, kErrorNone);
    return true;
}

std::vector<RawInputDevice> GetRegisteredRawInputDevices()
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.registrations;
}

void FailNextRawInputRegistration(int32_t error)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.failNextRegistration = error;
}

// Stores the packet, then posts its number to the window, which fetches it with GetRawInputData.
// Storing first makes the number valid by the time the message arrives. Past kRawPacketKeep
// packets the oldest goes, and its number then gives kErrorInvalidHandle.
bool PostRawInput(WindowHandle window, const RawInput& packet, int32_t* error)
{
    uintptr_t handle = 0;
    {
        DeviceState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        handle = state.nextPacket++;
        RawInput stored = packet;
        stored.header.size = sizeof(RawInput);
        state.packets.emplace_back(handle, stored);
        if (state.packets.size() > kRawPacketKeep)
            state.packets.pop_front();
    }
    return PostMessage(window, kWmInput, 0, static_cast<intptr_t>(handle), error);
}

// Posts relative motion to the window registered for page 1, usage 2, the mouse in the HID usage
// tables. Without such a registration, or with a null target, the motion is dropped.
void DeliverRawMouseMotion(int32_t deltaX, int32_t deltaY)
{
    WindowHandle target = nullptr;
    {
        DeviceState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        for (const RawInputDevice& entry : state.registrations)
            if (entry.usagePage == 1 && entry.usage == 2)
                target = entry.target;
    }
    if (target == nullptr)
        return;
    RawInput packet;
    packet.header.type = kRimTypeMouse;
    packet.header.device = reinterpret_cast<Handle>(kMouseRawHandle);
    packet.mouse.flags = kMouseMoveRelative;
    packet.mouse.lastX = deltaX;
    packet.mouse.lastY = deltaY;
    PostRawInput(target, packet, nullptr);
}

// Finds a packet by the number the message carried; a null data pointer asks for its size. Reading
// does not remove the packet, so it can be fetched again until newer ones push it out.
uint32_t GetRawInputData(intptr_t rawInput, uint32_t command, void* data, uint32_t* size, uint32_t headerSize,
                         int32_t* error)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (command != kRidInput || size == nullptr || headerSize != sizeof(RawInputHeader))
    {
        SetError(error, kErrorInvalidParameter);
        return static_cast<uint32_t>(-1);
    }
    for (const auto& entry : state.packets)
    {
        if (entry.first != static_cast<uintptr_t>(rawInput))
            continue;
        uint32_t needed = entry.second.header.size;
        if (data == nullptr)
        {
            *size = needed;
            SetError(error, kErrorNone);
            return 0;
        }
        if (*size < needed)
        {
            *size = needed;
            SetError(error, kErrorInsufficientBuffer);
            return static_cast<uint32_t>(-1);
        }
        std::memcpy(data, &entry.second, needed);
        SetError(error, kErrorNone);
        return needed;
    }
    SetError(error, kErrorInvalidHandle);
    return static_cast<uint32_t>(-1);
}

// Records the window for HID arrivals and removals; of the filter, the device type alone is
// checked. UnregisterDeviceNotification ends it, not CloseHandle.
Handle RegisterDeviceNotificationW(WindowHandle window, const DeviceBroadcastInterface* filter, uint32_t,
                                   int32_t* error)
{
    if (!IsWindow(window) || filter == nullptr || filter->deviceType != kDbtDevtypDeviceInterface)
    {
        SetError(error, kErrorInvalidParameter);
        return nullptr;
    }
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    uintptr_t handle = state.nextObject++;
    state.notifications[handle] = window;
    SetError(error, kErrorNone);
    return reinterpret_cast<Handle>(handle);
}

bool UnregisterDeviceNotification(Handle notification)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.notifications.erase(reinterpret_cast<uintptr_t>(notification)) > 0;
}

// Empties the tables. The provider goes first and without the lock, since this detaches it and
// sends removals to windows still registered. What is left, such as devices plugged with no
// provider set, is then dropped without messages.
void ResetDeviceState()
{
    SetHidDeviceProvider(nullptr);
    DeviceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.devices.clear();
    state.objects.clear();
    state.registrations.clear();
    state.failNextRegistration = 0;
    state.packets.clear();
    state.notifications.clear();
}
} // namespace win32
