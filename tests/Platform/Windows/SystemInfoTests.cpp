// The machine's facts over a system tree of the test's own, the language
// numbers and codes, the device identifier and the hash.

#include <gtest/gtest.h>

#include <vector>

#include <openssl/sha.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "Kits/Win32/Win32Registry.h"
#include "Platform/Windows/SystemInfo.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/PlayerLoop/SystemLanguage.h"
#include "Support/EngineFixture.h"
#include "Support/Scratch.h"

namespace
{
void WriteText(const std::string& path, const std::string& text)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

class SystemInfoTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Root = testsupport::MakeScratchFolder("sysinfo");
        m_Registry = testsupport::MakeScratchFolder("sysinfo-registry");
        SetSystemInfoRoot(m_Root.c_str());
        win32::SetRegistryRoot(m_Registry.c_str());
        ResetSystemInfoCaches();
    }
    void TearDown() override
    {
        SetSystemInfoRoot(nullptr);
        win32::SetRegistryRoot(nullptr);
        ResetSystemInfoCaches();
        testsupport::RemoveTree(m_Root);
        testsupport::RemoveTree(m_Registry);
        EngineFixture::TearDown();
    }
    void Write(const char* path, const std::string& text) { WriteText(m_Root + path, text); }

    std::string m_Root;
    std::string m_Registry;
};

TEST(SystemLanguage, PrimaryLanguagesMapToNumbersAndNumbersToCodes)
{
    struct Case
    {
        const char* locale;
        int primary;
        int number;
        const char* code;
    };
    const Case cases[] = {
        {"en_US.UTF-8", 9, 10, "en"}, {"hr_HR", 26, 31, "hr"},   {"sq_AL.UTF-8", 28, 42, ""}, {"de", 7, 15, "de"},
        {"C", 9, 10, "en"},           {"pt_BR@x", 22, 28, "pt"}, {"af_ZA", 54, 0, "af"},      {"vi", 42, 39, "vi"},
        {"xx_YY", 0, 42, ""},         {"nb_NO", 20, 26, "no"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(PrimaryLanguageFromLocale(c.locale), c.primary);
        EXPECT_EQ(SystemLanguageFromPrimaryLanguage(c.primary), c.number);
        EXPECT_STREQ(SystemLanguageToCode(c.number).c_str(), c.code);
    }
    EXPECT_STREQ(SystemLanguageToCode(30).c_str(), "ru");
    EXPECT_STREQ(SystemLanguageToCode(39).c_str(), "vi");
    EXPECT_STREQ(SystemLanguageToCode(40).c_str(), "");
    EXPECT_STREQ(SystemLanguageToCode(-1).c_str(), "");
    EXPECT_STREQ(GetPlatformName().c_str(), "WindowsPlayer");
}

TEST(SystemInfoReaders, ProcessorNameAndFrequencyFromCpuInfo)
{
    const std::string x86 =
        "processor\t: 0\nvendor_id\t: Genuine\nmodel name\t:   Some  CPU \t @ 3.00GHz \ncpu MHz\t\t: "
        "2995.871\nprocessor\t: 1\nmodel name\t: Other\n";
    EXPECT_STREQ(ParseCpuInfoProcessorName(x86.data(), x86.size()).c_str(), "Some  CPU \t @ 3.00GHz");
    EXPECT_EQ(ParseCpuInfoFrequencyMHz(x86.data(), x86.size()), 2995);
    const std::string arm = "processor : 0\nBogoMIPS : 50\nHardware : Board X\n";
    EXPECT_STREQ(ParseCpuInfoProcessorName(arm.data(), arm.size()).c_str(), "Board X");
    EXPECT_EQ(ParseCpuInfoFrequencyMHz(arm.data(), arm.size()), 0);
    const std::string bad = "model name\ncpu MHz : fast\n:\n";
    EXPECT_STREQ(ParseCpuInfoProcessorName(bad.data(), bad.size()).c_str(), "");
    EXPECT_EQ(ParseCpuInfoFrequencyMHz(bad.data(), bad.size()), 0);

    // Every whitespace run keeps its last character; leading runs go.
    EXPECT_STREQ(SqueezeProcessorName("  Some  CPU \t@ 3GHz ").c_str(), "Some CPU\t@ 3GHz ");
    EXPECT_STREQ(SqueezeProcessorName(" \t ").c_str(), "");
}

TEST(SystemInfoReaders, OsReleaseValuesUnquoted)
{
    const std::string text = "NAME=\"Distro\"\nPRETTY_NAME=\"Distro 1.0 \\\"LTS\\\"\"\nID=distro\nVERSION='2'\n";
    EXPECT_STREQ(ParseOsReleaseValue(text.data(), text.size(), "PRETTY_NAME").c_str(), "Distro 1.0 \"LTS\"");
    EXPECT_STREQ(ParseOsReleaseValue(text.data(), text.size(), "ID").c_str(), "distro");
    EXPECT_STREQ(ParseOsReleaseValue(text.data(), text.size(), "VERSION").c_str(), "2");
    EXPECT_STREQ(ParseOsReleaseValue(text.data(), text.size(), "NAM").c_str(), "");
}

TEST_F(SystemInfoTest, OperatingSystemTextAndProcessorFromTheSystemTree)
{
    Write("/etc/os-release", "PRETTY_NAME=\"Distro 9\"\n");
    Write("/proc/cpuinfo", "model name\t:  A   B\ncpu MHz\t: 1200.5\n");
    EXPECT_EQ(std::string(GetOSVersionString().c_str()).rfind("Distro 9 (", 0), 0u) << GetOSVersionString().c_str();
    EXPECT_STREQ(GetProcessorName().c_str(), "A B");
    EXPECT_EQ(GetProcessorFrequencyMHz(), 1200);
    Write("/proc/cpuinfo", "");
    EXPECT_STREQ(GetProcessorName().c_str(), "Unknown");
    EXPECT_GE(GetProcessorCount(), 1);
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
}

TEST_F(SystemInfoTest, BatteryLevelAndStatusFromThePowerSupplies)
{
    // No power-supply folder: the status is unknown.
    EXPECT_EQ(GetBatteryStatus(), kBatteryStatusUnknown);
    EXPECT_EQ(GetBatteryLevel(), -1.0f);

    // A desktop: mains and no battery, the level unknown.
    Write("/sys/class/power_supply/AC/type", "Mains\n");
    Write("/sys/class/power_supply/AC/online", "1\n");
    EXPECT_EQ(GetBatteryStatus(), kBatteryStatusCharging);
    EXPECT_EQ(GetBatteryLevel(), -1.0f);

    Write("/sys/class/power_supply/BAT0/type", "Battery\n");
    Write("/sys/class/power_supply/BAT0/capacity", "100\n");
    Write("/sys/class/power_supply/BAT0/status", "Full\n");
    EXPECT_EQ(GetBatteryStatus(), kBatteryStatusFull);
    EXPECT_FLOAT_EQ(GetBatteryLevel(), 1.0f);

    Write("/sys/class/power_supply/AC/online", "0\n");
    Write("/sys/class/power_supply/BAT0/capacity", "42\n");
    Write("/sys/class/power_supply/BAT0/status", "Discharging\n");
    EXPECT_EQ(GetBatteryStatus(), kBatteryStatusDischarging);
    EXPECT_FLOAT_EQ(GetBatteryLevel(), 0.42f);

    Write("/sys/class/power_supply/BAT0/capacity", "garbage\n");
    EXPECT_EQ(GetBatteryLevel(), -1.0f);
}

TEST_F(SystemInfoTest, HardwareIdentifierIsStableThroughTheStoredDeviceId)
{
    const std::string first = GetHardwareIdentifier().c_str();
    ASSERT_EQ(first.size(), 40u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);

    // Read back from the store after the cache is gone, as in the next run.
    ResetSystemInfoCaches();
    EXPECT_EQ(first, GetHardwareIdentifier().c_str());

    win32::RegistryKey key = nullptr;
    ASSERT_EQ(win32::RegOpenKeyExW(win32::kHkeyCurrentUser, u"Software\\Orvex Technologies", 0, win32::kKeyRead, &key),
              win32::kRegistrySuccess);
    char stored[128] = {};
    uint32_t type = 0;
    uint32_t size = sizeof(stored);
    ASSERT_EQ(win32::RegQueryValueExA(key, "DeviceId", nullptr, &type, reinterpret_cast<uint8_t*>(stored), &size),
              win32::kRegistrySuccess);
    win32::RegCloseKey(key);
    EXPECT_EQ(type, win32::kRegSz);
    ASSERT_EQ(std::strlen(stored), 38u) << "a braced identifier";
    EXPECT_EQ(first, GenerateHash(reinterpret_cast<const uint8_t*>(stored), std::strlen(stored)).c_str());

    // Readable firmware serial numbers win over the stored one.
    Write("/sys/class/dmi/id/board_serial", "B123\n");
    Write("/etc/machine-id", "m\n");
    ResetSystemInfoCaches();
    EXPECT_STREQ(GetHardwareIdentifier().c_str(), GenerateHash(reinterpret_cast<const uint8_t*>("B123m"), 5).c_str());
}

TEST_F(SystemInfoTest, DeviceModelFromTheFirmwareOrProcessorAndMemory)
{
    Write("/proc/cpuinfo", "model name : Chip\n");
    EXPECT_STREQ(GetDeviceModel().c_str(), ("Chip (" + std::to_string(GetPhysicalMemoryMB()) + " MB)").c_str());
    ResetSystemInfoCaches();
    Write("/sys/class/dmi/id/sys_vendor", "Maker\n");
    EXPECT_STREQ(GetDeviceModel().c_str(), "Unknown (Maker)");
    ResetSystemInfoCaches();
    Write("/sys/class/dmi/id/product_name", " Box 1 \n");
    EXPECT_STREQ(GetDeviceModel().c_str(), "Box 1 (Maker)");
}

TEST(SystemInfoHash, Sha1MatchesTheReferenceDigest)
{
    const char* texts[] = {"", "abc", "{00000000-0000-0000-0000-000000000000}"};
    for (const char* text : texts)
    {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(text), std::strlen(text), digest);
        char expected[41];
        for (int i = 0; i < SHA_DIGEST_LENGTH; ++i)
            std::snprintf(expected + 2 * i, 3, "%02x", digest[i]);
        EXPECT_STREQ(GenerateHash(reinterpret_cast<const uint8_t*>(text), std::strlen(text)).c_str(), expected);
    }
    EXPECT_STREQ(GenerateHash(reinterpret_cast<const uint8_t*>("abc"), 3).c_str(),
                 "a9993e364706816aba3e25717850c26c9cd0d89d");
}

class CountingAudio : public AudioModuleInterface
{
public:
    int drivers = 0;
    int asked = 0;
    int32_t GetOutputDriverCount() override
    {
        ++asked;
        return drivers;
    }
};

TEST(SystemInfoFacts, FamilyAudioIntegrityAndFallbacks)
{
    ResetSystemInfoCaches();
    EXPECT_EQ(GetOperatingSystemFamily(), 2);
    EXPECT_EQ(GetOperatingSystemFamily(), 2);

    EXPECT_FALSE(SupportsAudio()) << "no audio module";
    CountingAudio audio;
    SetAudioModuleInterface(&audio);
    EXPECT_FALSE(SupportsAudio());
    audio.drivers = 2;
    EXPECT_TRUE(SupportsAudio());
    SetAudioModuleInterface(nullptr);
    EXPECT_EQ(audio.asked, 2);

    int level = 0;
    EXPECT_NE(GetProcessIntegrityLevel(&level), 0);
    EXPECT_FALSE(IsLowIntegrityProcess());
    EXPECT_FALSE(GetComputerNameUTF8().empty());
}

// Video memory and the driver version come from the first display adapter
// that reports them under "/sys/class/drm"; without one the memory takes the
// fall-back and the version is unknown.
TEST_F(SystemInfoTest, VideoMemoryAndDriverVersionComeFromTheDisplayAdapters)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        const char* driver;
        int memoryMB;
        const char* method;
        const char* version;
    };
    const Case cases[] = {
        {"no adapter", {}, nullptr, 64, "fallback", nullptr},
        {"adapter with its memory and a versioned driver",
         {{"/sys/class/drm/card0/device/mem_info_vram_total", "4294967296\n"},
          {"/sys/module/gpudrv/version", " 5.18.2\n"}},
         "gpudrv",
         4096,
         "sysfs",
         "5.18.2"},
        {"connector entries are no adapters, the second card reports",
         {{"/sys/class/drm/card0-DP-1/status", "connected\n"},
          {"/sys/class/drm/card1/device/mem_info_vram_total", "536870912\n"}},
         nullptr,
         512,
         "sysfs",
         nullptr},
        {"an unreadable size and a driver without version",
         {{"/sys/class/drm/card0/device/mem_info_vram_total", "lots\n"}, {"/sys/module/gpudrv/refcnt", "1\n"}},
         "gpudrv",
         64,
         "fallback",
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::RemoveTree(m_Root);
        m_Root = testsupport::MakeScratchFolder("sysinfo");
        SetSystemInfoRoot(m_Root.c_str());
        for (const auto& file : c.files)
            Write(file.first, file.second);
        if (c.driver != nullptr)
        {
            Write("/sys/bus/pci/drivers/gpudrv/bind", "");
            const std::string link = m_Root + "/sys/class/drm/card0/device/driver";
            mkdir((m_Root + "/sys/class/drm/card0").c_str(), 0700);
            mkdir((m_Root + "/sys/class/drm/card0/device").c_str(), 0700);
            ASSERT_EQ(symlink("../../../../bus/pci/drivers/gpudrv", link.c_str()), 0);
        }
        const char* method = nullptr;
        EXPECT_EQ(GetVideoMemoryMB(nullptr, &method), c.memoryMB);
        EXPECT_STREQ(method, c.method);
        CoreString version("stale");
        EXPECT_EQ(GetGpuDriverVersion(0, version), c.version != nullptr);
        EXPECT_STREQ(version.c_str(), c.version != nullptr ? c.version : "");
    }
}
TEST(SystemInfoVersion, KernelReleasesAndTheVersionQueries)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t major, minor, build;
    } cases[] = {
        {"6.1.0-18-amd64", true, 6, 1, 0},
        {"5.15.133.1-microsoft-standard-WSL2", true, 5, 15, 133},
        {"4", true, 4, 0, 0},
        {"10.2-rc1", true, 10, 2, 0},
        {"99999999999.1", false, 0, 0, 0},
        {"v6.1", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t major = 0, minor = 0, build = 0;
        EXPECT_EQ(ParseKernelRelease(c.text, major, minor, build), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(std::vector<uint32_t>({major, minor, build}), std::vector<uint32_t>({c.major, c.minor, c.build}))
                << c.text;
        }
    }
    OSVersionRecord record;
    ASSERT_TRUE(GetOSVersionInfo(record));
    EXPECT_EQ(record.platformId, 2u);
    EXPECT_TRUE(IsWindowsVersionOrGreater(record.majorVersion, record.minorVersion, 0));
    EXPECT_FALSE(IsWindowsVersionOrGreater(record.majorVersion, record.minorVersion + 1, 0));
    EXPECT_FALSE(IsWindowsVersionOrGreater(record.majorVersion, record.minorVersion, 1)) << "no service pack";
    EXPECT_TRUE(IsWindowsVersionOrGreater(record.majorVersion - 1, 99, 5));
}
} // namespace
