#include "Platform/Windows/SystemInfo.h"

#include <sys/random.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/Win32/Win32Registry.h"
#include "Runtime/Core/Disk/DiskLayer.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"

namespace
{
std::string s_Root;
CoreString s_HardwareIdentifier;
CoreString s_DeviceModel;
CoreString s_ComputerName;
int s_OperatingSystemFamily = -1;

const char kZeroGuid[] = "{00000000-0000-0000-0000-000000000000}";

std::string SystemPath(const char* path)
{
    return s_Root + path;
}

// The whole of a system file (whose size /proc and /sys do not report).
bool ReadSystemFile(const char* path, std::string& out)
{
    out.clear();
    DiskFile file;
    if (!file.Open(DiskEntry(SystemPath(path).c_str()), kFileOpenRead, 0))
        return false;
    char buffer[4096];
    for (;;)
    {
        // The end of the file: a read of nothing, which the engine's file
        // system (installed in the player) reports as a failed read.
        uint64_t read = 0;
        if (!file.Read(sizeof(buffer), buffer, &read) || read == 0)
            break;
        out.append(buffer, static_cast<size_t>(read));
        if (out.size() > (1u << 20))
            break;
    }
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// A one-line fact of the firmware ("/sys/class/dmi/id/<name>"), trimmed.
std::string ReadDmiValue(const char* name)
{
    std::string text;
    if (!ReadSystemFile((std::string("/sys/class/dmi/id/") + name).c_str(), text))
        return std::string();
    return Trimmed(text);
}

// Lines of a text as (key, value) split at the first separator.
template<typename Visit>
void ForEachLine(const char* text, size_t length, Visit&& visit)
{
    size_t start = 0;
    while (start < length)
    {
        size_t end = start;
        while (end < length && text[end] != '\n')
            ++end;
        if (!visit(std::string(text + start, end - start)))
            return;
        start = end + 1;
    }
}

// The value of a cpuinfo line "key<tabs>: value" whose key is exactly name.
bool CpuInfoValue(const std::string& line, const char* name, std::string& value)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    if (Trimmed(line.substr(0, colon)) != name)
        return false;
    value = Trimmed(line.substr(colon + 1));
    return true;
}

std::string CpuInfoFirst(const char* text, size_t length, const char* name)
{
    std::string found;
    ForEachLine(text, length,
                [&](const std::string& line)
                {
                    std::string value;
                    if (CpuInfoValue(line, name, value) && !value.empty())
                    {
                        found = value;
                        return false;
                    }
                    return true;
                });
    return found;
}

struct PowerState
{
    bool anySupply = false;
    bool anyBattery = false;
    bool onMains = false;
    int capacity = -1; // percent of the first battery that reports one
};

void VisitPowerSupply(const char* path, void* userData)
{
    PowerState& state = *static_cast<PowerState*>(userData);
    const std::string folder(path);
    auto read = [&](const char* name)
    {
        std::string text;
        DiskFile file;
        if (file.Open(DiskEntry((folder + "/" + name).c_str()), kFileOpenRead, 0))
        {
            char buffer[64];
            uint64_t got = 0;
            if (file.Read(sizeof(buffer), buffer, &got))
                text.assign(buffer, static_cast<size_t>(got));
        }
        return Trimmed(text);
    };
    const std::string type = read("type");
    if (type.empty())
        return;
    state.anySupply = true;
    if (type == "Battery")
    {
        state.anyBattery = true;
        const std::string status = read("status");
        if (status == "Charging" || status == "Full" || status == "Not charging")
            state.onMains = true;
        const std::string capacity = read("capacity");
        if (state.capacity < 0 && !capacity.empty())
        {
            char* end = nullptr;
            const long value = std::strtol(capacity.c_str(), &end, 10);
            if (end != capacity.c_str() && *end == 0 && value >= 0 && value <= 100)
                state.capacity = static_cast<int>(value);
        }
    }
    else if (read("online") == "1")
        state.onMains = true;
}

// False when the power supplies cannot be listed (the status call failed).
bool ReadPowerState(PowerState& state)
{
    const std::string folder = SystemPath("/sys/class/power_supply");
    if (!DiskEntry(folder.c_str()).IsDirectory())
        return false;
    DiskLayer::Enumerate(folder.c_str(), &VisitPowerSupply, &state);
    // A machine without a battery runs on mains.
    if (!state.anyBattery)
        state.onMains = true;
    return true;
}

// A display adapter's folder ("/sys/class/drm/card<N>", without the root;
// the connectors, "card<N>-<name>", are left out) with its number.
struct DisplayAdapter
{
    unsigned long number;
    std::string folder;
};

void VisitDisplayAdapter(const char* path, void* userData)
{
    std::vector<DisplayAdapter>& adapters = *static_cast<std::vector<DisplayAdapter>*>(userData);
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    if (std::strncmp(name, "card", 4) != 0 || name[4] == 0)
        return;
    char* end = nullptr;
    const unsigned long number = std::strtoul(name + 4, &end, 10);
    if (*end != 0 || name[4] < '0' || name[4] > '9')
        return;
    adapters.push_back({number, std::string("/sys/class/drm/") + name});
}

// The adapters in the order of their numbers.
std::vector<DisplayAdapter> ListDisplayAdapters()
{
    std::vector<DisplayAdapter> adapters;
    const std::string folder = SystemPath("/sys/class/drm");
    if (DiskEntry(folder.c_str()).IsDirectory())
        DiskLayer::Enumerate(folder.c_str(), &VisitDisplayAdapter, &adapters);
    std::sort(adapters.begin(), adapters.end(),
              [](const DisplayAdapter& a, const DisplayAdapter& b) { return a.number < b.number; });
    return adapters;
}

// A new random identifier, braced and upper-case as the stored value has it.
std::string CreateGuidText()
{
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof(bytes))
    {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n <= 0)
            return std::string();
        got += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof(text), "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                  bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// The stored device identifier of the current user, made on first use.
std::string StoredDeviceId()
{
    win32::RegistryKey key = nullptr;
    if (win32::RegCreateKeyW(win32::kHkeyCurrentUser, u"Software\\Orvex Technologies", &key) != win32::kRegistrySuccess)
        return kZeroGuid;
    std::string result;
    uint8_t data[128] = {};
    uint32_t type = 0;
    uint32_t size = sizeof(data) - 1;
    if (win32::RegQueryValueExA(key, "DeviceId", nullptr, &type, data, &size) == win32::kRegistrySuccess &&
        type == win32::kRegSz && size > 0)
        result.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    if (result.empty())
    {
        result = CreateGuidText();
        if (result.empty() ||
            win32::RegSetValueExA(key, "DeviceId", 0, win32::kRegSz, reinterpret_cast<const uint8_t*>(result.c_str()),
                                  static_cast<uint32_t>(result.size() + 1)) != win32::kRegistrySuccess)
            result = kZeroGuid;
    }
    win32::RegCloseKey(key);
    return result;
}

struct LanguagePair
{
    int primary;
    int number;
};

const LanguagePair kPrimaryLanguages[] = {
    {1, 1},   {2, 4},   {3, 5},   {4, 6},   {5, 7},   {6, 8},   {7, 15},  {8, 16},  {9, 10},  {10, 34},
    {11, 13}, {12, 14}, {13, 17}, {14, 18}, {15, 19}, {16, 21}, {17, 22}, {18, 23}, {19, 9},  {20, 26},
    {21, 27}, {22, 28}, {24, 29}, {25, 30}, {26, 31}, {27, 32}, {29, 35}, {30, 36}, {31, 37}, {33, 20},
    {34, 38}, {35, 3},  {36, 33}, {37, 11}, {38, 24}, {39, 25}, {42, 39}, {45, 2},  {54, 0},  {56, 12},
};

struct LocaleLanguage
{
    const char* code;
    int primary;
};

// ISO 639 codes of the locale and the primary language numbers they stand
// for in the other platform's language identifiers.
const LocaleLanguage kLocaleLanguages[] = {
    {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},  {"en", 9},
    {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14}, {"is", 15}, {"it", 16}, {"ja", 17}, {"ko", 18},
    {"nl", 19}, {"no", 20}, {"nb", 20}, {"nn", 20}, {"pl", 21}, {"pt", 22}, {"ro", 24}, {"ru", 25}, {"hr", 26},
    {"sr", 26}, {"bs", 26}, {"sk", 27}, {"sq", 28}, {"sv", 29}, {"th", 30}, {"tr", 31}, {"id", 33}, {"uk", 34},
    {"be", 35}, {"sl", 36}, {"et", 37}, {"lv", 38}, {"lt", 39}, {"vi", 42}, {"eu", 45}, {"af", 54}, {"fo", 56},
};
} // namespace

CoreString ParseOsReleaseValue(const char* text, size_t length, const char* key)
{
    const std::string prefix = std::string(key) + "=";
    std::string found;
    ForEachLine(text, length,
                [&](const std::string& line)
                {
                    if (line.compare(0, prefix.size(), prefix) != 0)
                        return true;
                    std::string value = line.substr(prefix.size());
                    if (!value.empty() && (value[0] == '"' || value[0] == '\''))
                    {
                        const char quote = value[0];
                        std::string unquoted;
                        for (size_t i = 1; i < value.size() && value[i] != quote; ++i)
                        {
                            if (value[i] == '\\' && quote == '"' && i + 1 < value.size())
                                ++i;
                            unquoted += value[i];
                        }
                        value = unquoted;
                    }
                    found = value;
                    return false;
                });
    return CoreString(found.c_str(), static_cast<CoreString::size_type>(found.size()));
}

CoreString ParseCpuInfoProcessorName(const char* text, size_t length)
{
    for (const char* name : {"model name", "Processor", "Hardware"})
    {
        const std::string value = CpuInfoFirst(text, length, name);
        if (!value.empty())
            return CoreString(value.c_str(), static_cast<CoreString::size_type>(value.size()));
    }
    return CoreString();
}

int ParseCpuInfoFrequencyMHz(const char* text, size_t length)
{
    const std::string value = CpuInfoFirst(text, length, "cpu MHz");
    if (value.empty())
        return 0;
    char* end = nullptr;
    const double mhz = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || !(mhz > 0.0) || mhz > 1.0e6)
        return 0;
    return static_cast<int>(mhz);
}

CoreString SqueezeProcessorName(const char* name)
{
    std::string out;
    const size_t length = std::strlen(name);
    size_t i = 0;
    while (i < length && IsBlank(name[i]))
        ++i;
    for (; i < length; ++i)
        if (!(IsBlank(name[i]) && i + 1 < length && IsBlank(name[i + 1])))
            out += name[i];
    return CoreString(out.c_str(), static_cast<CoreString::size_type>(out.size()));
}

bool ParseKernelRelease(const char* text, uint32_t& major, uint32_t& minor, uint32_t& build)
{
    uint32_t parts[3] = {};
    int count = 0;
    const char* c = text;
    while (c != nullptr && count < 3 && *c >= '0' && *c <= '9')
    {
        uint64_t value = 0;
        while (*c >= '0' && *c <= '9')
        {
            value = value * 10 + uint64_t(*c - '0');
            if (value > UINT32_MAX)
                return false;
            ++c;
        }
        parts[count++] = uint32_t(value);
        if (*c != '.')
            break;
        ++c;
    }
    if (count == 0)
        return false;
    major = parts[0];
    minor = parts[1];
    build = parts[2];
    return true;
}

bool GetOSVersionInfo(OSVersionRecord& record)
{
    record = OSVersionRecord{};
    utsname names;
    if (uname(&names) != 0 ||
        !ParseKernelRelease(names.release, record.majorVersion, record.minorVersion, record.buildNumber))
        return false;
    record.platformId = 2;
    return true;
}

bool IsWindowsVersionOrGreater(uint32_t major, uint32_t minor, uint16_t servicePackMajor)
{
    OSVersionRecord record;
    if (!GetOSVersionInfo(record))
        return false;
    if (record.majorVersion != major)
        return record.majorVersion > major;
    if (record.minorVersion != minor)
        return record.minorVersion > minor;
    return record.servicePackMajor >= servicePackMajor;
}

CoreString GetOSVersionString()
{
    utsname names;
    const bool haveNames = uname(&names) == 0;
    std::string text;
    CoreString pretty;
    if (ReadSystemFile("/etc/os-release", text))
        pretty = ParseOsReleaseValue(text.data(), text.size(), "PRETTY_NAME");
    if (pretty.empty() && haveNames)
        pretty = CoreString(names.sysname);
    if (pretty.empty())
        return CoreString("Unknown operating system version");
    if (haveNames)
        return FormatString("%s (%s)", pretty.c_str(), names.release);
    return pretty;
}

float GetBatteryLevel()
{
    PowerState state;
    if (!ReadPowerState(state) || state.capacity < 0)
        return -1.0f;
    return static_cast<float>(state.capacity) / 100.0f;
}

int GetBatteryStatus()
{
    PowerState state;
    if (!ReadPowerState(state))
        return kBatteryStatusUnknown;
    if (!state.onMains)
        return kBatteryStatusDischarging;
    const float level = state.capacity < 0 ? 0.0f : static_cast<float>(state.capacity) / 100.0f;
    return level >= 1.0f ? kBatteryStatusFull : kBatteryStatusCharging;
}

int GetProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

int GetPhysicalMemoryMB()
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return 0;
    const uint64_t bytes = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    return static_cast<int>((bytes + (1u << 20) - 1) >> 20);
}

int SystemLanguageFromPrimaryLanguage(int primaryLanguage)
{
    for (const LanguagePair& pair : kPrimaryLanguages)
        if (pair.primary == primaryLanguage)
            return pair.number;
    return 42;
}

int PrimaryLanguageFromLocale(const char* locale)
{
    if (locale == nullptr || locale[0] == 0 || std::strcmp(locale, "C") == 0 || std::strncmp(locale, "C.", 2) == 0 ||
        std::strcmp(locale, "POSIX") == 0)
        return 9;
    std::string code;
    for (const char* c = locale; *c != 0 && *c != '_' && *c != '.' && *c != '@' && *c != '-'; ++c)
        code += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    for (const LocaleLanguage& entry : kLocaleLanguages)
        if (code == entry.code)
            return entry.primary;
    return 0;
}

int GetSystemLanguage()
{
    // The user interface language: the messages category of the locale.
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != 0)
        {
            locale = value;
            break;
        }
    }
    return SystemLanguageFromPrimaryLanguage(PrimaryLanguageFromLocale(locale));
}

int GetProcessorFrequencyMHz()
{
    std::string text;
    if (ReadSystemFile("/proc/cpuinfo", text))
        if (const int mhz = ParseCpuInfoFrequencyMHz(text.data(), text.size()))
            return mhz;
    if (ReadSystemFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", text))
    {
        const long khz = std::strtol(text.c_str(), nullptr, 10);
        if (khz > 0 && khz < 1000000000L)
            return static_cast<int>(khz / 1000);
    }
    return 0;
}

CoreString GetProcessorName()
{
    std::string text;
    CoreString name;
    if (ReadSystemFile("/proc/cpuinfo", text))
        name = ParseCpuInfoProcessorName(text.data(), text.size());
    if (name.empty())
        name = CoreString("Unknown");
    return SqueezeProcessorName(name.c_str());
}

CoreString GetHardwareIdentifier()
{
    if (!s_HardwareIdentifier.empty())
        return s_HardwareIdentifier;
    // The firmware's serial numbers, then the installation's identifier.
    std::string source = ReadDmiValue("board_serial") + ReadDmiValue("product_serial");
    if (!source.empty())
    {
        std::string machine;
        if (ReadSystemFile("/etc/machine-id", machine))
            source += Trimmed(machine);
    }
    else
        source = StoredDeviceId();
    s_HardwareIdentifier = GenerateHash(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    return s_HardwareIdentifier;
}

CoreString GetDeviceModel()
{
    if (!s_DeviceModel.empty())
        return s_DeviceModel;
    const std::string manufacturer = ReadDmiValue("sys_vendor");
    const std::string model = ReadDmiValue("product_name");
    std::string text = model;
    if (!manufacturer.empty())
    {
        if (text.empty())
            text = "Unknown";
        text += " (" + manufacturer + ")";
    }
    if (text.empty())
        s_DeviceModel = FormatString("%s (%d MB)", GetProcessorName().c_str(), GetPhysicalMemoryMB());
    else
        s_DeviceModel = CoreString(text.c_str(), static_cast<CoreString::size_type>(text.size()));
    return s_DeviceModel;
}

CoreString GetComputerNameUTF8()
{
    if (!s_ComputerName.empty())
        return s_ComputerName;
    // The kernel's host name, as gethostname answers it, read under the root.
    std::string name;
    if (!ReadSystemFile("/proc/sys/kernel/hostname", name) || (name = Trimmed(name)).empty())
        return CoreString(".");
    s_ComputerName = CoreString(name.c_str());
    return s_ComputerName;
}

int ParseVideoMemoryMB(const char* text, size_t length)
{
    const std::string digits = Trimmed(std::string(text, strnlen(text, length)));
    if (digits.empty() || digits.size() > 20 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    errno = 0;
    const unsigned long long bytes = std::strtoull(digits.c_str(), nullptr, 10);
    if (errno != 0 || bytes < (1ull << 20))
        return -1;
    return static_cast<int>(std::min<unsigned long long>(bytes >> 20, 0x7fffffff));
}

CoreString ParseModuleVersion(const char* text, size_t length)
{
    const std::string value = Trimmed(std::string(text, strnlen(text, length)));
    if (value.find_first_of("\n\r") != std::string::npos)
        return CoreString();
    return CoreString(value.c_str());
}

int GetVideoMemoryMB(void* /*monitor*/, const char** method)
{
    // The first adapter whose driver reports its dedicated memory in bytes.
    for (const DisplayAdapter& adapter : ListDisplayAdapters())
    {
        std::string text;
        if (!ReadSystemFile((adapter.folder + "/device/mem_info_vram_total").c_str(), text))
            continue;
        const int megabytes = ParseVideoMemoryMB(text.data(), text.size());
        if (megabytes < 0)
            continue;
        if (method != nullptr)
            *method = "sysfs";
        return megabytes;
    }
    if (method != nullptr)
        *method = "fallback";
    return 64;
}

bool GetGpuDriverVersion(int adapter, CoreString& version)
{
    // The kernel driver of the adapter names its module, whose version the
    // module folder holds.
    version = CoreString();
    const std::vector<DisplayAdapter> adapters = ListDisplayAdapters();
    if (adapter < 0 || static_cast<size_t>(adapter) >= adapters.size())
        return false;
    const std::string link = SystemPath((adapters[static_cast<size_t>(adapter)].folder + "/device/driver").c_str());
    char target[4096];
    const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
    if (length <= 0)
        return false;
    target[length] = 0;
    const char* driver = std::strrchr(target, '/');
    driver = driver != nullptr ? driver + 1 : target;
    std::string text;
    if (driver[0] == 0 || !ReadSystemFile((std::string("/sys/module/") + driver + "/version").c_str(), text))
        return false;
    version = ParseModuleVersion(text.data(), text.size());
    return !version.empty();
}

int GetProcessIntegrityLevel(int* level)
{
    if (level != nullptr)
        *level = -1;
    return 50; // not supported: this system has no integrity levels
}

bool IsLowIntegrityProcess()
{
    int level = -1;
    if (GetProcessIntegrityLevel(&level) != 0)
        return false;
    return level == 0x1000;
}

int GetOperatingSystemFamily()
{
    if (s_OperatingSystemFamily == -1)
        s_OperatingSystemFamily = 2;
    return s_OperatingSystemFamily;
}

bool SupportsAudio()
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    return audio != nullptr && audio->GetOutputDriverCount() != 0;
}

void SetSystemInfoRoot(const char* root)
{
    s_Root = root != nullptr ? root : "";
}

void ResetSystemInfoCaches()
{
    s_HardwareIdentifier = CoreString();
    s_DeviceModel = CoreString();
    s_ComputerName = CoreString();
    s_OperatingSystemFamily = -1;
}
