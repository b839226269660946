// The standard events' members, flags and orders, the session header, the
// device summary's hash against independently computed XXH32 values, and the
// capability words of the device record.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Web/Analytics/AnalyticsEvents.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "FakeServicesPlatform.h"

namespace
{
// Stamps a fixed time so the expected texts can hold "ts":5. With version 0 and no prefix the
// event gives its flat form; a version such as 3 with the prefix "analytics" wraps the members in
// "msg" under the type "analytics.appRunning.v3". The text is copied into a std::string because
// the CoreString it was written to ends with this call.
std::string Json(ServiceEvent& event, uint32_t version = 0, const char* prefix = nullptr)
{
    event.SetTimeStamp(5);
    CoreString out;
    event.ToJson(out, version, prefix);
    return out.c_str();
}

TEST(AnalyticsEvents, NamesFlagsAndWhenSetMembers)
{
    UserInfoEvent user;
    EXPECT_EQ(user.GetFlags(), 2u);
    // Members that were not set are left out entirely rather than written as empty or zero values.
    EXPECT_EQ(Json(user), R"({"type":"userInfo","ts":5})");
    user.birthYear = 1990;
    user.sex.assign("F");
    // The birth year was assigned first but "sex" is written first: the serializer fixes the
    // order, not the order of assignment.
    EXPECT_EQ(Json(user), R"({"type":"userInfo","ts":5,"sex":"F","birth_year":1990})");

    TransactionEvent sale;
    EXPECT_EQ(sale.GetFlags(), 1u);
    sale.productId.assign("gem");
    sale.amount = 0.5;
    sale.currency.assign("EUR");
    // The constructor gives an id that differs from event to event, so it is overwritten with 77
    // to make the whole text comparable.
    sale.transactionId = 77;
    EXPECT_EQ(Json(sale),
              R"({"type":"transaction","ts":5,"productid":"gem","amount":0.5,"currency":"EUR","transactionid":77,)"
              R"("iap_service":false})");
    sale.receiptSignature.assign("sig");
    // The receipt object was absent above and appears once a signature is set; with no receipt
    // data it holds the signature alone.
    EXPECT_NE(Json(sale).find(R"("receipt":{"signature":"sig"})"), std::string::npos);
    TransactionEvent other;
    // Two events alive at the same time must not share an id.
    EXPECT_NE(other.transactionId, TransactionEvent().transactionId);

    AppRunningEvent running(12, -7200000);
    EXPECT_EQ(Json(running), R"({"type":"appRunning","ts":5,"duration":12,"local_time_offset":-7200000})");
    // A protocol version gives the versioned form with the session's prefix.
    EXPECT_EQ(Json(running, 3, "analytics"),
              R"({"type":"analytics.appRunning.v3","msg":{"ts":5,"duration":12,"local_time_offset":-7200000}})");

    // This event takes its type string from the constructor argument, so "appUpdate" comes back as
    // the JSON type.
    AppVersionEvent update("appUpdate");
    EXPECT_EQ(update.GetFlags(), 1u);
    update.appVersion.assign("1.1");
    EXPECT_EQ(Json(update), R"({"type":"appUpdate","ts":5,"app_ver":"1.1"})");
    CustomEvent custom(CoreString("level_done"));
    EXPECT_EQ(custom.GetFlags(), 0u);
    // A custom event without parameters has no "custom_params" member at all.
    EXPECT_EQ(Json(custom), R"({"type":"custom","ts":5,"name":"level_done"})");
}

TEST(AnalyticsEvents, TheSessionHeaderKeepsItsMemberOrderAndOptionalMembers)
{
    SessionHeader header;
    header.appid.assign("abc");
    header.userid.assign("u1");
    // The value is above the signed 64-bit maximum of 9223372036854775807, so it comes out right
    // only if it is written as unsigned; a detour through a double would also lose its last
    // digits.
    header.sessionid = 12345678901234567890ull;
    header.sdk_ver.assign("u5.6.0f3");
    header.platform.assign("WindowsPlayer");
    header.platformid = 2;
    CoreString out;
    header.ToJson(out);
    EXPECT_STREQ(out.c_str(), R"({"appid":"abc","userid":"u1","sessionid":12345678901234567890,)"
                              R"("platform":"WindowsPlayer","platformid":2,"sdk_ver":"u5.6.0f3"})");
    header.debug_device = true;
    header.build_guid.assign("00ff");
    header.deviceid.assign("unknown");
    // The same string is passed a second time and must then hold one object only, so ToJson
    // replaces earlier content instead of appending to it.
    header.ToJson(out);
    EXPECT_STREQ(out.c_str(), R"({"appid":"abc","userid":"u1","sessionid":12345678901234567890,)"
                              R"("platform":"WindowsPlayer","platformid":2,"sdk_ver":"u5.6.0f3",)"
                              R"("debug_device":true,"build_guid":"00ff","deviceid":"unknown"})");
}

TEST(AnalyticsEvents, TheDeviceHashIsXxh32OfTheSummaryText)
{
    // Golden values: python3 xxhash.xxh32(text, seed=0x8F37154B).
    const struct
    {
        bool debug;
        const char* vrName;
        const char* vrModel;
        // The hashed text joins the fields without separators: "1.2.3" and "5.6.0f3" become
        // "1.2.35.6.0f3", then come two flag digits, then the VR name and model. The debug build
        // sets the second digit, which turns "00" into "01". Any change to this layout changes the
        // hash.
        const char* text;
        uint32_t hash;
    } cases[] = {
        {false, "", "", "Windows 10 (10.0.0) 64bit1.2.35.6.0f300", 0xb4a92c72u},
        {true, "Headset", "Model X", "Windows 10 (10.0.0) 64bit1.2.35.6.0f301HeadsetModel X", 0x54c67311u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        DeviceSummary summary;
        summary.osVersion.assign("Windows 10 (10.0.0) 64bit");
        summary.appVersion.assign("1.2.3");
        summary.engineVersion.assign("5.6.0f3");
        summary.debugBuild = c.debug;
        summary.vrDeviceName.assign(c.vrName);
        summary.vrDeviceModel.assign(c.vrModel);
        // The text is compared before its hash, so a failure shows whether the joined fields or
        // the hash function differ.
        EXPECT_STREQ(summary.HashText().c_str(), c.text);
        EXPECT_EQ(summary.Hash(), c.hash);
    }
    // An empty summary still has its two flags: "00".
    EXPECT_EQ(DeviceSummary().Hash(), 0x4c9b13aeu);
}

TEST(AnalyticsEvents, CapabilityWordsSetTheirBitsForSupportedFormats)
{
    GraphicsCaps caps;
    // Bit 0 is set even when no format is supported, so the word is never zero here.
    EXPECT_EQ(GetTextureCapabilityBits(caps), 1u);
    EXPECT_EQ(GetRenderTextureCapabilityBits(caps), 1u);
    caps.supportsTextureFormat[12] = true;
    caps.supportsTextureFormat[47] = true;
    // Format indexes are not bit positions: 12 and 47 together add the values 2 and 32, which
    // makes 35 with the base bit. Adding format 18 below brings in 512.
    EXPECT_EQ(GetTextureCapabilityBits(caps), 1u | 2u | 32u);
    caps.supportsTextureFormat[18] = true;
    EXPECT_EQ(GetTextureCapabilityBits(caps), 1u | 2u | 32u | 512u);
    caps.supportsRenderTextureFormat[2] = true;
    caps.supportsRenderTextureFormat[13] = true;
    // Render texture formats have a mapping of their own: 2 and 13 together add 8 and 128, for a
    // word of 137.
    EXPECT_EQ(GetRenderTextureCapabilityBits(caps), 1u | 8u | 128u);
    EXPECT_EQ(GetGraphicsCapabilityFlags(caps, 0), 1u | (1u << 14));
    caps.npotSupport = 2;
    caps.supports3DTextures = true;
    // Three inputs change together here: the npot level, the 3D texture support and the second
    // argument. Together they add bits 1, 13 and 15 to the two bits that default caps already
    // give.
    EXPECT_EQ(GetGraphicsCapabilityFlags(caps, 1), 1u | 2u | (1u << 13) | (1u << 14) | (1u << 15));
}

TEST(AnalyticsEvents, TheGraphicsVersionLosesItsDriverText)
{
    // Where the driver text is found past the start, the character before it goes too: cutting
    // "Mesa 23.2)" also takes the opening bracket and leaves "Vulkan 1.3.0 " with its space. A
    // match at the very start, an empty driver and a driver that does not occur leave the version
    // unchanged.
    const struct
    {
        const char* version;
        const char* driver;
        const char* result;
    } cases[] = {
        {"Vulkan 1.3.0 (Mesa 23.2)", "Mesa 23.2)", "Vulkan 1.3.0 "},
        {"OpenGL 4.5 24.1", "24.1", "OpenGL 4.5"},
        {"24.1 OpenGL", "24.1", "24.1 OpenGL"},
        {"OpenGL 4.5", "", "OpenGL 4.5"},
        {"OpenGL 4.5", "9.9", "OpenGL 4.5"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetGraphicsVersionWithoutDriver(CoreString(c.version), CoreString(c.driver)).c_str(), c.result);
}

TEST(AnalyticsEvents, TheDeviceRecordTakesThePlatformFactsWithoutBuildSettings)
{
    // The fake is not handed to any call; it only has to be alive before the summary is made and
    // the record collected, since both take their facts from the current platform.
    analyticstest::FakeServicesPlatform platform;
    DeviceSummary summary = MakeDeviceSummary();
    EXPECT_STREQ(summary.osVersion.c_str(), "Windows 10 (10.0.0) 64bit");
    DeviceInfoEvent info(summary);
    EXPECT_EQ(info.GetFlags(), 2u);
    info.Collect();
    std::string json = Json(info);
    // Members are looked up one at a time, so this loop does not depend on their order. The empty
    // build version and install mode are still written, unlike the members checked next.
    for (const char* member :
         {R"("os_ver":"Windows 10 (10.0.0) 64bit")", R"("make":"WindowsPlayer")", R"("cpu":"Test CPU")",
          R"("cpu_count":8)", R"("ram":16384)", R"("screen":"1920 x 1080")", R"("dpi":96)", R"("lang":"en")",
          R"("sensors":0)", R"("app_build_ver":"")", R"("app_install_mode":"")"})
        EXPECT_NE(json.find(member), std::string::npos) << member << " in " << json;
    EXPECT_EQ(json.find("build_tags"), std::string::npos);
    EXPECT_EQ(json.find("vr_device_name"), std::string::npos);
    // These two checks cover relative order only: the debug flag comes before the hash, and the
    // texture word before the graphics flags.
    EXPECT_LT(json.find("\"debug_build\""), json.find("\"device_info_hash\""));
    EXPECT_LT(json.find("\"gfx_tex\""), json.find("\"gfx_flags\""));
    EXPECT_STREQ(GetBuildInstallModeName(2).c_str(), "dev_release");
    // A mode without a name gives an empty string.
    EXPECT_STREQ(GetBuildInstallModeName(6).c_str(), "");
}
} // namespace
