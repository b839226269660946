// HID input reports from a device, decoded by the kit and turned into a
// joystick's axes and buttons. The first bytes describe the device (button
// count, then per value its usage, bit size and logical range), the rest is
// the report. Whatever the bytes: a decoded report gives no more items than
// the data list holds, each with a known data index and a value that fits
// its bits, and the items build a report that decodes to the same items;
// every axis of the joystick stays within -1..+1 and every button event
// names a button the device has.

#include <cmath>
#include <vector>

#include "Kits/Win32/Win32Hid.h"
#include "Platform/Windows/HidJoystick.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using namespace win32;

const std::u16string kPath = u"\\\\?\\HID#FUZZ#1";

struct Cursor
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Int32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int32_t>(value);
    }
};

HidDeviceDesc Describe(Cursor& in)
{
    static const uint16_t kUsages[] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x40};
    HidDeviceDesc desc;
    desc.path = kPath;
    desc.product = u"Fuzz pad";
    desc.caps.usagePage = 1;
    desc.caps.usage = 5;
    uint8_t buttons = in.Byte() % 40;
    if (buttons > 0)
    {
        HidButtonCaps range;
        range.isRange = true;
        range.usageMin = 1;
        range.usageMax = buttons;
        desc.buttonCaps.push_back(range);
    }
    uint8_t values = in.Byte() % 12;
    for (uint8_t v = 0; v < values; ++v)
    {
        HidValueCaps cap;
        cap.usageMin = kUsages[in.Byte() % (sizeof(kUsages) / sizeof(kUsages[0]))];
        cap.bitSize = static_cast<uint16_t>(in.Byte() % 33);
        cap.logicalMin = in.Int32();
        cap.logicalMax = in.Int32();
        desc.valueCaps.push_back(cap);
    }
    FinalizeHidDevice(desc);
    return desc;
}

bool SameItems(const std::vector<HidData>& a, const std::vector<HidData>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].dataIndex != b[i].dataIndex || a[i].rawValue != b[i].rawValue)
            return false;
    return true;
}

std::vector<HidData> Decode(PreparsedData data, const std::vector<uint8_t>& report, uint32_t& status)
{
    std::vector<HidData> items(HidP_MaxDataListLength(kHidpInput, data));
    uint32_t count = static_cast<uint32_t>(items.size());
    status = HidP_GetData(kHidpInput, items.data(), &count, data, report.data(), static_cast<uint32_t>(report.size()));
    FUZZ_CHECK(count <= items.size());
    items.resize(count);
    return items;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    Cursor in{bytes, size};
    HidDeviceDesc desc = Describe(in);
    std::vector<uint8_t> report(bytes + in.at, bytes + size);

    FakeHidProvider devices;
    SetHidDeviceProvider(&devices);
    devices.Plug(desc);
    HidJoystick joystick(0);
    if (!joystick.Open(kPath, 0))
    {
        SetHidDeviceProvider(nullptr);
        return 0;
    }
    Handle file = CreateFileW(kPath.c_str(), kGenericRead, kFileShareRead, kOpenExisting, 0, nullptr);
    PreparsedData data = nullptr;
    FUZZ_CHECK(HidD_GetPreparsedData(file, &data, nullptr));

    uint32_t status = 0;
    std::vector<HidData> items = Decode(data, report, status);
    if (status == kHidpStatusSuccess)
    {
        for (const HidData& item : items)
        {
            FUZZ_CHECK(item.dataIndex < desc.caps.numberInputDataIndices);
            for (const HidValueCaps& cap : desc.valueCaps)
                if (item.dataIndex == cap.dataIndexMin && cap.bitSize < 32)
                    FUZZ_CHECK(item.rawValue < (1u << cap.bitSize));
        }
        uint32_t again = 0;
        FUZZ_CHECK(SameItems(Decode(data, BuildHidReport(desc, items), again), items));
        FUZZ_CHECK(again == kHidpStatusSuccess);
    }

    joystick.ParseReport(report.data(), static_cast<uint32_t>(report.size()));
    devices.SendReport(kPath, report);
    joystick.ReadReports();
    if (JoystickState* state = joystick.GetState())
    {
        for (float axis : state->axes)
            FUZZ_CHECK(std::isfinite(axis) && axis >= -1.0f && axis <= 1.0f);
        for (const JoystickState::ButtonEvent& event : state->buttonEvents)
            FUZZ_CHECK(event.button >= 0 && static_cast<size_t>(event.button) < joystick.GetButtonBitCount());
    }
    HidD_FreePreparsedData(data);
    CloseHandle(file);
    joystick.Close();
    SetHidDeviceProvider(nullptr);
    return 0;
}
