#pragma once

// The standard analytics events: each is a ServiceEvent with its name and
// flags, writing its own members after "ts" in a fixed order. "When set"
// members (texts that are not empty, numbers that are not 0) are left out
// otherwise. The device record is two-staged: the summary (a few texts and
// flags with their XXH32 hash) is made for every check, the full record
// (processor, memory, screen, graphics capabilities...) only when the summary
// changed.
//
// Threading: main thread (the graphics caps and the platform facts are read
// there).

#include <cstdint>
#include <map>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Web/Services/ServiceEvent.h"

struct GraphicsCaps;

class UserInfoEvent : public ServiceEvent
{
public:
    UserInfoEvent();
    void TransferFields(JSONWrite& writer) override;

    CoreString customUserId;
    CoreString sex; // "M", "F" or "U"
    uint32_t birthYear = 0;
};

class TransactionEvent : public ServiceEvent
{
public:
    // Takes a new random transaction id.
    TransactionEvent();
    void TransferFields(JSONWrite& writer) override;

    CoreString productId;
    double amount = 0.0;
    CoreString currency;
    int64_t transactionId = 0;
    bool iapService = false;
    CoreString receiptData;
    CoreString receiptSignature;
};

enum CustomParamKind : int32_t
{
    kCustomParamInt32 = 0,
    kCustomParamUInt32 = 1,
    kCustomParamInt64 = 2,
    kCustomParamDouble = 3,
    kCustomParamBool = 4,
    kCustomParamString = 5,
};

struct CustomParamValue
{
    CustomParamKind kind = kCustomParamInt32;
    union
    {
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        double f64;
        bool b;
    } number{};
    CoreString text;
};

// The parameters of a custom event: looked up by key (byte order), written
// in the order they were added.
struct CustomEventParams
{
    std::map<CoreString, CustomParamValue> values;
    std::map<uint32_t, CoreString> order;
    uint32_t insertions = 0;
};

// A script's own event: a name and a few typed parameters. Every added
// parameter counts its key's bytes and its value's bytes (4 for 32-bit
// numbers, 8 for 64-bit ones and doubles, 1 for a bool, the text's length)
// into the total that the limits check.
class CustomEvent : public ServiceEvent
{
public:
    explicit CustomEvent(const CoreString& name);
    void TransferFields(JSONWrite& writer) override;

    // False, with nothing changed, when the key is already present.
    bool AddString(const CoreString& key, const CoreString& value);
    bool AddInt32(const CoreString& key, int32_t value);
    bool AddUInt32(const CoreString& key, uint32_t value);
    bool AddInt64(const CoreString& key, int64_t value);
    bool AddDouble(const CoreString& key, double value);
    bool AddBool(const CoreString& key, bool value);

    uint32_t GetParameterCount() const { return params.insertions; }
    uint32_t GetTotalBytes() const { return totalBytes; }

    CoreString name;
    CustomEventParams params;
    uint32_t totalBytes = 0;

private:
    bool Add(const CoreString& key, CustomParamValue& value, uint32_t valueBytes);
};

inline constexpr char kSceneLoadEventName[] = "orvex.sceneLoad";

class AppRunningEvent : public ServiceEvent
{
public:
    AppRunningEvent(uint32_t durationSeconds, int32_t localTimeOffsetMs);
    void TransferFields(JSONWrite& writer) override;

    uint32_t duration;
    int32_t localTimeOffset;
};

// "appInstall" or "appUpdate".
class AppVersionEvent : public ServiceEvent
{
public:
    explicit AppVersionEvent(const char* typeName);
    void TransferFields(JSONWrite& writer) override;

    CoreString engineVersion; // "orvex_ver"
    CoreString appVersion;    // "app_ver"
};

struct DeviceSummary
{
    CoreString osVersion;
    CoreString appVersion;
    CoreString engineVersion;
    bool rooted = false;
    bool debugBuild = false;
    CoreString vrDeviceName;
    CoreString vrDeviceModel;

    // The text the hash covers: "%s%s%s%d%d%s%s" of the fields in order.
    CoreString HashText() const;
    uint32_t Hash() const;
    // The compared fields (not the VR texts).
    bool SameAs(const DeviceSummary& other) const;
};

inline constexpr uint32_t kDeviceInfoHashSeed = 0x8F37154Bu;

// The summary of this player: the shell's operating-system text, the
// application and engine versions, the build settings' debug flag and the
// VR module's active device.
DeviceSummary MakeDeviceSummary();

// The capability words of the full record.
uint32_t GetTextureCapabilityBits(const GraphicsCaps& caps);
uint32_t GetRenderTextureCapabilityBits(const GraphicsCaps& caps);
uint32_t GetGraphicsCapabilityFlags(const GraphicsCaps& caps, int32_t threadingMode);
// The version text without the driver text and the character before it.
CoreString GetGraphicsVersionWithoutDriver(const CoreString& version, const CoreString& driver);

class DeviceInfoEvent : public ServiceEvent
{
public:
    explicit DeviceInfoEvent(const DeviceSummary& summary);
    // Fills the full record from the platform, the build settings and the
    // graphics caps.
    void Collect();
    void TransferFields(JSONWrite& writer) override;

    DeviceSummary summary;
    uint32_t hash;
    dynamic_array<CoreString> vrDevices;
    dynamic_array<CoreString> buildTags;
    CoreString make;
    CoreString model;
    CoreString cpu;
    uint32_t cpuCount = 0;
    uint32_t cpuFreq = 0;
    uint32_t ram = 0;
    uint32_t vram = 0;
    CoreString screen;
    uint32_t dpi = 0;
    CoreString lang;
    uint32_t sensors = 0;
    CoreString appName;
    CoreString appInstallMode;
    CoreString appInstallStore;
    CoreString appBuildVer;
    CoreString gfxName;
    CoreString gfxVendor;
    CoreString gfxVer;
    CoreString gfxDriver;
    uint32_t gfxShader = 0;
    uint32_t gfxApi = 0;
    uint32_t gfxTex = 0;
    uint32_t gfxRt = 0;
    uint32_t gfxFlags = 0;
};
