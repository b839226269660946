/*
 * Builds the analytics records and writes them as JSON. Each event's TransferFields lets
 * ServiceEvent write first and then adds its own fields in a fixed order. The typed Add calls of a
 * custom event all end in one private Add, which keeps the value map, the order map and the byte
 * total in step. For the device record, MakeDeviceSummary gathers the few facts that are hashed
 * and compared; DeviceInfoEvent copies them with their hash, and Collect has to run before
 * writing, or the remaining fields go out with their defaults.
 */
#include "Runtime/Web/Analytics/AnalyticsEvents.h"

#include <xxhash.h>

#include <cstdio>

#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ApplicationInfo.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/SystemLanguage.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "Runtime/Web/Analytics/PlayerSessionTracker.h"
#include "Runtime/Web/Services/WebServicesPlatform.h"

namespace
{
void WriteTextWhenSet(JSONWrite& writer, CoreString& text, const char* name)
{
    if (!text.empty())
        writer.Transfer(text, name);
}

// Borrows the event's two texts so that they can be written as a nested object without a copy; the
// pointers need to hold only during the Transfer call. WriteTextWhenSet takes a JSONWrite, so the
// template compiles for that writer alone.
struct Receipt
{
    CoreString* data;
    CoreString* signature;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        WriteTextWhenSet(transfer, *data, "data");
        WriteTextWhenSet(transfer, *signature, "signature");
    }
};

// Bit `bit` of the word when `supported`.
uint32_t Bit(bool supported, uint32_t bit)
{
    return supported ? (1u << bit) : 0u;
}
} // namespace

UserInfoEvent::UserInfoEvent() : ServiceEvent("userInfo", kServiceEventWriteThrough)
{
}

void UserInfoEvent::TransferFields(JSONWrite& writer)
{
    ServiceEvent::TransferFields(writer);
    WriteTextWhenSet(writer, customUserId, "custom_userid");
    WriteTextWhenSet(writer, sex, "sex");
    if (birthYear != 0)
        writer.Transfer(birthYear, "birth_year");
}

TransactionEvent::TransactionEvent()
    : ServiceEvent("transaction", kServiceEventUrgent), transactionId(static_cast<int64_t>(GenerateRandomId64()))
{
}

void TransactionEvent::TransferFields(JSONWrite& writer)
{
    ServiceEvent::TransferFields(writer);
    writer.Transfer(productId, "productid");
    writer.Transfer(amount, "amount");
    writer.Transfer(currency, "currency");
    writer.Transfer(transactionId, "transactionid");
    writer.Transfer(iapService, "iap_service");
    // One of the two texts is enough for a receipt object, which then leaves out the empty one.
    // With neither, the "receipt" key is missing altogether.
    if (!receiptData.empty() || !receiptSignature.empty())
    {
        Receipt receipt{&receiptData, &receiptSignature};
        writer.Transfer(receipt, "receipt");
    }
}

CustomEvent::CustomEvent(const CoreString& eventName) : ServiceEvent("custom", 0), name(eventName)
{
}

namespace
{
// "custom_params": each parameter under its key with its kind's JSON type,
// in insertion order.
struct CustomParamsWriter
{
    CustomEventParams* params;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order map is keyed by insertion number, so walking it gives the order of adding;
        // walking the value map would give key order instead.
        for (auto& entry : params->order)
        {
            // Add fills both maps with the same key, so this lookup finds an existing entry. A key
            // present only in the order map would make operator[] insert a default value, written
            // as the integer 0.
            CustomParamValue& value = params->values[entry.second];
            const char* key = entry.second.c_str();
            // The kind tells which union member was set; reading another one would misread its
            // bytes.
            switch (value.kind)
            {
                case kCustomParamInt32: transfer.Transfer(value.number.i32, key); break;
                case kCustomParamUInt32: transfer.Transfer(value.number.u32, key); break;
                case kCustomParamInt64: transfer.Transfer(value.number.i64, key); break;
                case kCustomParamDouble: transfer.Transfer(value.number.f64, key); break;
                case kCustomParamBool: transfer.Transfer(value.number.b, key); break;
                case kCustomParamString: transfer.Transfer(value.text, key); break;
            }
        }
    }
};
} // namespace

void CustomEvent::TransferFields(JSONWrite& writer)
{
    ServiceEvent::TransferFields(writer);
    writer.Transfer(name, "name");
    // An event without parameters has no "custom_params" key rather than an empty object.
    if (params.insertions != 0)
    {
        CustomParamsWriter custom{&params};
        writer.Transfer(custom, "custom_params");
    }
}

bool CustomEvent::Add(const CoreString& key, CustomParamValue& value, uint32_t valueBytes)
{
    // Duplicates are refused before anything changes, so the first value of a key stays and the
    // two maps and the total remain in step.
    if (params.values.find(key) != params.values.end())
        return false;
    params.values.emplace(key, value);
    // The counter is both the position of the new entry and, after the increment, the number of
    // parameters: the first gets 0 and leaves a count of 1.
    params.order.emplace(params.insertions, key);
    ++params.insertions;
    // For example, the key "level_num" (9 bytes) with a 32-bit number adds 13.
    totalBytes += static_cast<uint32_t>(key.size()) + valueBytes;
    return true;
}

bool CustomEvent::AddString(const CoreString& key, const CoreString& text)
{
    CustomParamValue value;
    value.kind = kCustomParamString;
    value.text = text;
    // An empty text is still a parameter: it costs its key's bytes and is written as an empty
    // string.
    return Add(key, value, static_cast<uint32_t>(text.size()));
}

bool CustomEvent::AddInt32(const CoreString& key, int32_t number)
{
    CustomParamValue value;
    // The kind and the matching union member have to be set together, since the writer picks the
    // member by the kind.
    value.kind = kCustomParamInt32;
    value.number.i32 = number;
    return Add(key, value, 4);
}

bool CustomEvent::AddUInt32(const CoreString& key, uint32_t number)
{
    CustomParamValue value;
    value.kind = kCustomParamUInt32;
    value.number.u32 = number;
    return Add(key, value, 4);
}

bool CustomEvent::AddInt64(const CoreString& key, int64_t number)
{
    CustomParamValue value;
    value.kind = kCustomParamInt64;
    value.number.i64 = number;
    return Add(key, value, 8);
}

bool CustomEvent::AddDouble(const CoreString& key, double number)
{
    CustomParamValue value;
    value.kind = kCustomParamDouble;
    value.number.f64 = number;
    return Add(key, value, 8);
}

bool CustomEvent::AddBool(const CoreString& key, bool flag)
{
    CustomParamValue value;
    value.kind = kCustomParamBool;
    value.number.b = flag;
    return Add(key, value, 1);
}

AppRunningEvent::AppRunningEvent(uint32_t durationSeconds, int32_t localTimeOffsetMs)
    : ServiceEvent("appRunning", 0), duration(durationSeconds), localTimeOffset(localTimeOffsetMs)
{
}

void AppRunningEvent::TransferFields(JSONWrite& writer)
{
    ServiceEvent::TransferFields(writer);
    writer.Transfer(duration, "duration");
    writer.Transfer(localTimeOffset, "local_time_offset");
}

AppVersionEvent::AppVersionEvent(const char* typeName) : ServiceEvent(typeName, kServiceEventUrgent)
{
}

void AppVersionEvent::TransferFields(JSONWrite& writer)
{
    ServiceEvent::TransferFields(writer);
    WriteTextWhenSet(writer, engineVersion, "orvex_ver");
    WriteTextWhenSet(writer, appVersion, "app_ver");
}

CoreString DeviceSummary::HashText() const
{
    CoreString text(kMemCloudService);
    // The fields follow each other without separators, and an empty text adds nothing. With "10",
    // "1.2", "5", not rooted, a debug build and no VR device the result is "101.2501". Changing
    // the order or the digits of the flags would change the hash of an unchanged device.
    text.Append(osVersion);
    text.Append(appVersion);
    text.Append(engineVersion);
    text.push_back(rooted ? '1' : '0');
    text.push_back(debugBuild ? '1' : '0');
    text.Append(vrDeviceName);
    text.Append(vrDeviceModel);
    return text;
}

uint32_t DeviceSummary::Hash() const
{
    CoreString text = HashText();
    return XXH32(text.c_str(), text.size(), kDeviceInfoHashSeed);
}

bool DeviceSummary::SameAs(const DeviceSummary& other) const
{
    // The VR texts do count in HashText, so two summaries can be the same here and still have
    // different hashes.
    return osVersion == other.osVersion && appVersion == other.appVersion && engineVersion == other.engineVersion &&
           rooted == other.rooted && debugBuild == other.debugBuild;
}

DeviceSummary MakeDeviceSummary()
{
    DeviceSummary summary;
    summary.osVersion = PlatformGetOSVersion();
    summary.appVersion = GetApplicationVersion(GetApplicationInfo());
    summary.engineVersion.assign(kPlayerEngineVersion);
    ApplicationInfo* info = GetApplicationInfo();
    // Only sandbox type 3 counts as rooted; with no application info the flag is false.
    summary.rooted = info != nullptr && info->GetSandboxType() == 3;
    BuildSettings* build = GetBuildSettings();
    summary.debugBuild = build != nullptr && build->isDebugBuild;
    if (VRModuleInterface* vr = GetVRModuleInterface())
    {
        // Without an active VR module both texts stay empty, so they add nothing to the hash and
        // are left out of the JSON.
        if (vr->IsActive())
        {
            const char* name = vr->GetDeviceName();
            const char* model = vr->GetDeviceModel();
            // A null name or model becomes an empty text.
            summary.vrDeviceName = name != nullptr ? name : "";
            summary.vrDeviceModel = model != nullptr ? model : "";
        }
    }
    return summary;
}

uint32_t GetTextureCapabilityBits(const GraphicsCaps& caps)
{
    // The place in the table decides the bit: entry i goes to bit i + 1, and bit 0 is set in any
    // case. With only formats 12 and 34 supported, bits 0, 1 and 3 give 11. Reordering the table
    // would change the meaning of the word, so a new format belongs at the end.
    static const int kFormats[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
    uint32_t bits = 1;
    for (uint32_t i = 0; i < sizeof(kFormats) / sizeof(kFormats[0]); ++i)
        bits |= Bit(caps.supportsTextureFormat[kFormats[i]], i + 1);
    return bits;
}

uint32_t GetRenderTextureCapabilityBits(const GraphicsCaps& caps)
{
    // Same layout as the texture word: seven formats in bits 1 to 7 above the constant bit 0, so
    // 255 means that all are supported.
    static const int kFormats[] = {1, 3, 2, 11, 8, 14, 13};
    uint32_t bits = 1;
    for (uint32_t i = 0; i < sizeof(kFormats) / sizeof(kFormats[0]); ++i)
        bits |= Bit(caps.supportsRenderTextureFormat[kFormats[i]], i + 1);
    return bits;
}

uint32_t GetGraphicsCapabilityFlags(const GraphicsCaps& caps, int32_t threadingMode)
{
    // Each capability has a fixed bit that must not move. Bits 0 and 14 are set in any case, so a
    // device with none of the others gives 1 + 16384 = 16385, and compute shaders alone raise that
    // to 16389.
    uint32_t bits = 1;
    // Only the value 2 sets the bit; any other level of support leaves it clear.
    bits |= Bit(caps.npotSupport == 2, 1);
    bits |= Bit(caps.supportsComputeShaders, 2);
    bits |= Bit(caps.supportsInstancing, 3);
    bits |= Bit(caps.supportsRenderToCubemap, 4);
    bits |= Bit(caps.supports3DRenderTextures, 5);
    bits |= Bit(caps.supportsSparseTextures != 0, 6);
    bits |= Bit(caps.supports2DArrayTextures, 7);
    bits |= Bit(caps.supportsCubemapArrayTextures, 8);
    bits |= Bit(caps.hasSRGBReadWrite, 9);
    bits |= Bit(caps.supportsRawShadowDepthSampling, 10);
    bits |= Bit(caps.supportsDeferredShading, 11);
    bits |= Bit(caps.supportsMipLevelRendering, 12);
    bits |= Bit(caps.supports3DTextures, 13);
    bits |= 1u << 14;
    // Threading mode 1 alone sets this bit; other modes are not told apart.
    bits |= Bit(threadingMode == 1, 15);
    return bits;
}

CoreString GetGraphicsVersionWithoutDriver(const CoreString& version, const CoreString& driver)
{
    CoreString result = version;
    if (driver.empty())
        return result;
    CoreString::size_type found = result.Find(driver);
    // With "OpenGL 4.5 535.1" and the driver "535.1" the match is at 11, so 6 characters from 10
    // on go and "OpenGL 4.5" stays. A match at 0 has no character before it, and one at 1 would
    // leave nothing in front; both keep the version whole.
    if (found != CoreString::npos && found > 1)
        result.Erase(found - 1, driver.size() + 1);
    return result;
}

DeviceInfoEvent::DeviceInfoEvent(const DeviceSummary& deviceSummary)
    : ServiceEvent("deviceInfo", kServiceEventWriteThrough), summary(deviceSummary), hash(deviceSummary.Hash()),
      vrDevices(kMemCloudService), buildTags(kMemCloudService)
{
}

void DeviceInfoEvent::Collect()
{
    // Without build settings the VR devices, the build tags and the build version stay empty.
    if (BuildSettings* build = GetBuildSettings())
    {
        vrDevices = build->GetEnabledVRDevices();
        buildTags = build->GetBuildTags();
        appBuildVer = build->GetVersion();
    }
    make = GetPlatformName();
    model = PlatformGetDeviceModel();
    cpu = PlatformGetProcessorName();
    cpuCount = PlatformGetProcessorCount();
    cpuFreq = PlatformGetProcessorFrequencyMHz();
    ram = PlatformGetPhysicalMemoryMB();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Zero and negative sizes become 0, because converting a negative float to an unsigned integer
    // is undefined; fractions are cut off. The dpi below is treated the same way.
    vram = caps.videoMemoryMB > 0.0f ? static_cast<uint32_t>(caps.videoMemoryMB) : 0u;
    // Both start at 0, so a call that leaves them untouched gives "0 x 0".
    int32_t width = 0;
    int32_t height = 0;
    PlatformGetCurrentDisplayMode(width, height);
    // Two 32-bit numbers need at most 11 characters each; with " x " and the terminator that is
    // 26, well within the buffer.
    char text[64];
    std::snprintf(text, sizeof(text), "%i x %i", width, height);
    screen.assign(text);
    float screenDpi = PlatformGetScreenDpi();
    dpi = screenDpi > 0.0f ? static_cast<uint32_t>(screenDpi) : 0u;
    lang = SystemLanguageToCode(PlatformGetSystemLanguage());
    // Multi-touch is the only thing recorded here: 16 when enabled, otherwise 0.
    sensors = PlatformIsMultiTouchEnabled() ? 16u : 0u;
    ApplicationInfo* info = GetApplicationInfo();
    // With no application info, mode 0 is the one named.
    appInstallMode = GetBuildInstallModeName(info != nullptr ? info->GetInstallMode() : 0);
    gfxName = caps.rendererString;
    gfxVendor = caps.vendorString;
    // The driver text has its own field, so it is cut from the version.
    gfxVer = GetGraphicsVersionWithoutDriver(caps.fullVersionString, caps.driverVersionString);
    gfxDriver = caps.driverVersionString;
    gfxShader = static_cast<uint32_t>(caps.shaderCaps);
    // The device is asked only when there is one; 0 stands for none.
    gfxApi = IsGfxDevice() ? static_cast<uint32_t>(GetGfxDevice().GetRenderer()) : 0u;
    gfxTex = GetTextureCapabilityBits(caps);
    gfxRt = GetRenderTextureCapabilityBits(caps);
    gfxFlags = GetGraphicsCapabilityFlags(caps, GetGfxThreadingMode());
}

void DeviceInfoEvent::TransferFields(JSONWrite& writer)
{
    ServiceEvent::TransferFields(writer);
    // The system and application versions are written even when empty, unlike the VR texts. The
    // summary's engine version counts in the hash but is not among the fields written here.
    writer.Transfer(summary.osVersion, "os_ver");
    writer.Transfer(summary.appVersion, "app_ver");
    writer.Transfer(summary.rooted, "rooted_jailbroken");
    writer.Transfer(summary.debugBuild, "debug_build");
    WriteTextWhenSet(writer, summary.vrDeviceName, "vr_device_name");
    WriteTextWhenSet(writer, summary.vrDeviceModel, "vr_device_model");
    if (!vrDevices.empty())
        writer.Transfer(vrDevices, "vr_devices");
    if (!buildTags.empty())
        writer.Transfer(buildTags, "build_tags");
    writer.Transfer(hash, "device_info_hash");
    writer.Transfer(make, "make");
    writer.Transfer(model, "model");
    writer.Transfer(cpu, "cpu");
    writer.Transfer(cpuCount, "cpu_count");
    writer.Transfer(cpuFreq, "cpu_freq");
    writer.Transfer(ram, "ram");
    writer.Transfer(vram, "vram");
    writer.Transfer(screen, "screen");
    writer.Transfer(dpi, "dpi");
    writer.Transfer(lang, "lang");
    writer.Transfer(sensors, "sensors");
    writer.Transfer(appName, "app_name");
    writer.Transfer(appInstallMode, "app_install_mode");
    writer.Transfer(appInstallStore, "app_install_store");
    writer.Transfer(appBuildVer, "app_build_ver");
    writer.Transfer(gfxName, "gfx_name");
    writer.Transfer(gfxVendor, "gfx_vendor");
    writer.Transfer(gfxVer, "gfx_ver");
    writer.Transfer(gfxDriver, "gfx_driver");
    writer.Transfer(gfxShader, "gfx_shader");
    writer.Transfer(gfxApi, "gfx_api");
    writer.Transfer(gfxTex, "gfx_tex");
    writer.Transfer(gfxRt, "gfx_rt");
    writer.Transfer(gfxFlags, "gfx_flags");
}
