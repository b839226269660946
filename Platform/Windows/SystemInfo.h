#pragma once

// The queries that describe the machine: operating-system text, battery,
// processors, memory, the user interface language as the engine's
// system-language number, a stable device identifier, the device model,
// computer name, video memory, driver version, integrity level, the
// operating-system family and audio support.
//
// The facts come from this machine: uname and "/etc/os-release", sysinfo,
// "/proc/cpuinfo", "/sys/class/power_supply", "/sys/class/dmi/id", the
// display adapters of "/sys/class/drm" with their drivers' "/sys/module"
// versions, the locale, the host name of "/proc/sys/kernel/hostname". The
// management-service and integrity-level lookups of the other
// platform have no counterpart here and take their fall-backs: the device
// identifier comes from the stored "DeviceId" when the firmware's serial
// numbers are unreadable (they are readable only by root on most systems),
// the integrity level is never known. The platform's identity stays that of
// the player platform: GetOperatingSystemFamily is 2.
//
// The device identifier, model and computer name are cached after the first
// success. Device identifiers are never logged.
//
// The script class SystemInfo reads them through its internal calls
// (Bindings/SystemInfoBindings.cpp).
//
// Tests point the system folders at a tree of their own
// (SetSystemInfoRoot) and drop the caches (ResetSystemInfoCaches).
//
// Threading: the caches are filled without a lock; the engine first asks on
// the main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
// GenerateHash (SHA-1 text) is the core's: Runtime/Core/Utilities/SHA1Hash.h.
#include "Runtime/Core/Utilities/SHA1Hash.h"

CoreString GetOSVersionString();

// The running system's version: the kernel release's first three numbers
// ("6.1.0-18-amd64" gives 6, 1, 0) in the record of the other platform's
// version query, platform 2 (the player platform's family, as
// GetOperatingSystemFamily), no service pack.
struct OSVersionRecord
{
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    uint16_t servicePackMajor;
    uint16_t servicePackMinor;
};
bool GetOSVersionInfo(OSVersionRecord& record);
// Whether that version is at least major.minor with at least that service
// pack; false when the version is unknown.
bool IsWindowsVersionOrGreater(uint32_t major, uint32_t minor, uint16_t servicePackMajor);
// The leading "major[.minor[.build]]" of a release text; false without a
// leading number.
bool ParseKernelRelease(const char* text, uint32_t& major, uint32_t& minor, uint32_t& build);
// Charge 0..1, or -1 when unknown.
float GetBatteryLevel();
enum BatteryStatus
{
    kBatteryStatusUnknown = 0,
    kBatteryStatusCharging = 1,
    kBatteryStatusDischarging = 2,
    kBatteryStatusFull = 4,
};
int GetBatteryStatus();
int GetProcessorCount();
int GetPhysicalMemoryMB();
int GetSystemLanguage();
int GetProcessorFrequencyMHz();
CoreString GetProcessorName();
CoreString GetHardwareIdentifier();
CoreString GetDeviceModel();
CoreString GetComputerNameUTF8();
// Video memory in MiB of the first adapter whose driver reports it
// ("mem_info_vram_total"), with the method "sysfs" in *method; 64 with
// "fallback" when none does.
int GetVideoMemoryMB(void* monitor, const char** method);
// The version of the kernel module that drives adapter number `adapter` (in
// the order of the card numbers); false with an empty text when it has none.
bool GetGpuDriverVersion(int adapter, CoreString& version);
// 0 with the level, or an error code (always here: the level is unknown).
int GetProcessIntegrityLevel(int* level);
bool IsLowIntegrityProcess();
int GetOperatingSystemFamily();
bool SupportsAudio();

// The engine's language number of a primary language number of the other
// platform's language identifiers (9 English, 26 Croatian ...); 42 unknown.
int SystemLanguageFromPrimaryLanguage(int primaryLanguage);
// The primary language of a locale name ("de_DE.UTF-8", "C"); 0 unknown.
int PrimaryLanguageFromLocale(const char* locale);

// Readers of the system's text files, for the queries and their checks.
// The value of "key" in an os-release text (quotes and escapes removed).
CoreString ParseOsReleaseValue(const char* text, size_t length, const char* key);
// The first "model name" (else "Processor", else "Hardware") of a cpuinfo
// text, empty when none; and the first "cpu MHz" as a whole number (0).
CoreString ParseCpuInfoProcessorName(const char* text, size_t length);
int ParseCpuInfoFrequencyMHz(const char* text, size_t length);
// An adapter's "mem_info_vram_total" (bytes, one decimal line) in MiB; -1 when
// it is no number or less than 1 MiB.
int ParseVideoMemoryMB(const char* text, size_t length);
// A module's "version" file, trimmed; empty when it holds more than one line.
CoreString ParseModuleVersion(const char* text, size_t length);
// Leading whitespace dropped; a whitespace character followed by another
// dropped (each run keeps its last character).
CoreString SqueezeProcessorName(const char* name);

void SetSystemInfoRoot(const char* root);
void ResetSystemInfoCaches();
