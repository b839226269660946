#include "Runtime/PlayerLoop/BuildSettings.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

namespace
{
const char kAssetsPrefix[] = "Assets/";
const char kSceneExtension[] = ".orvex";

void ExitAtOnce(int32_t exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

BuildSettingsExitHandler s_ExitHandler = &ExitAtOnce;

bool EqualsCaseInsensitive(const char* a, size_t aLength, const char* b, size_t bLength)
{
    return aLength == bLength && StrNICmp(a, b, aLength) == 0;
}

bool EqualsCaseInsensitive(const CoreString& a, const CoreString& b)
{
    return EqualsCaseInsensitive(a.c_str(), a.size(), b.c_str(), b.size());
}

// The prefix matches ASCII case-insensitively and the path goes on with '/'
// after it, or the prefix itself ends with '/'.
bool BeginsWithPathPrefix(const CoreString& path, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    if (length == 0 || path.size() < length || StrNICmp(path.c_str(), prefix, length) != 0)
        return false;
    return prefix[length - 1] == '/' || (path.size() > length && path[length] == '/');
}

// The text after the last '/' and before the last '.' that follows it.
CoreString FileNameWithoutExtension(const CoreString& path)
{
    size_t start = path.RFind('/');
    start = start == CoreString::npos ? 0 : start + 1;
    size_t end = path.RFind('.');
    if (end == CoreString::npos || end < start)
        end = path.size();
    return path.Substr(start, end - start);
}

CoreString WithoutExtension(const CoreString& path)
{
    const size_t slash = path.RFind('/');
    const size_t dot = path.RFind('.');
    if (dot == CoreString::npos || (slash != CoreString::npos && dot < slash))
        return path;
    return path.Substr(0, dot);
}

// "Assets/Levels/Boss.orvex" → "Levels/Boss"; other paths lose only the
// extension.
CoreString ReducedScenePath(const CoreString& path)
{
    CoreString reduced = WithoutExtension(path);
    if (!BeginsWithPathPrefix(path, kAssetsPrefix))
        return reduced;
    const size_t slash = reduced.Find('/');
    return slash == CoreString::npos ? CoreString() : reduced.Substr(slash + 1);
}

template<class T>
void AssignRange(dynamic_array<T>& array, const T* values, uint32_t count)
{
    array.clear();
    for (uint32_t i = 0; i < count; ++i)
        array.push_back(values[i]);
}

bool ClassHashLess(const BuildSettings::ClassHash& a, const BuildSettings::ClassHash& b)
{
    return a.first < b.first;
}
} // namespace

void SetBuildSettingsExitHandler(BuildSettingsExitHandler handler)
{
    s_ExitHandler = handler != nullptr ? handler : &ExitAtOnce;
}

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Scenes(label), m_PreloadedPlugins(label), m_EnabledVRDevices(label),
      m_BuildTags(label), m_Version(kDefaultBuildSettingsVersion, label), m_AuthToken(label),
      m_RuntimeClassHashes(label), m_ScriptHashes(label), m_GraphicsAPIs(label), m_LevelNames(label)
{
    GetGlobalCallbacks().engineSettingsLoaded.Register(PreloadNativePlugins);
}

BuildSettings::~BuildSettings()
{
    GetGlobalCallbacks().engineSettingsLoaded.Unregister(PreloadNativePlugins);
}

ORVEX_IMPLEMENT_CLASS(BuildSettings, 141)
IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

void BuildSettings::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    RebuildLevelNames();
}

void BuildSettings::RebuildLevelNames()
{
    m_LevelNames.clear();
    for (uint32_t i = 0; i < m_Scenes.size(); ++i)
        m_LevelNames.push_back(FormatString("level%d", static_cast<int>(i)));
}

bool BuildSettings::CheckVersionCompatible() const
{
    const EngineVersion minimum = EngineVersion::Parse(kMinimumBuildSettingsVersion);
    if (!(EngineVersion::Parse(m_Version.c_str()) < minimum))
        return true;
    ORVEX_ERROR("Incompatible build settings.");
    s_ExitHandler(1);
    return false;
}

void BuildSettings::SortRuntimeClassHashes()
{
    std::stable_sort(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), &ClassHashLess);
}

int32_t BuildSettings::GetSceneIndex(const CoreString& name) const
{
    const int32_t count = static_cast<int32_t>(m_Scenes.size());
    if (name.Find('/') != CoreString::npos)
    {
        for (int32_t i = 0; i < count; ++i)
            if (EqualsCaseInsensitive(m_Scenes[i], name))
                return i;
        for (int32_t i = 0; i < count; ++i)
            if (EqualsCaseInsensitive(ReducedScenePath(m_Scenes[i]), name))
                return i;
        return -1;
    }
    for (int32_t i = 0; i < count; ++i)
        if (EqualsCaseInsensitive(FileNameWithoutExtension(m_Scenes[i]), name))
            return i;
    return -1;
}

CoreString BuildSettings::GetLevelFileName(int32_t index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_Scenes.size())
        return CoreString();
    // Until the first awake the names are not built yet.
    if (static_cast<uint32_t>(index) < m_LevelNames.size())
        return m_LevelNames[index];
    return FormatString("level%d", static_cast<int>(index));
}

CoreString BuildSettings::GetScenePath(int32_t index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_Scenes.size())
        return CoreString();
    return m_Scenes[index];
}

Hash128 BuildSettings::GetRuntimeClassHash(const RuntimeTypeRecord* type) const
{
    const ClassHash key(type, Hash128());
    auto found = std::lower_bound(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), key, &ClassHashLess);
    if (found == m_RuntimeClassHashes.end() || found->first != type)
        return Hash128();
    return found->second;
}

Hash128 BuildSettings::GetScriptHash(const Hash128& script) const
{
    for (const ScriptHash& entry : m_ScriptHashes)
        if (entry.first == script)
            return entry.second;
    return Hash128();
}

void BuildSettings::SetScenes(const CoreString* paths, uint32_t count)
{
    AssignRange(m_Scenes, paths, count);
    RebuildLevelNames();
}

void BuildSettings::SetPreloadedPlugins(const CoreString* names, uint32_t count)
{
    AssignRange(m_PreloadedPlugins, names, count);
}

void BuildSettings::SetGraphicsAPIs(const int32_t* apis, uint32_t count)
{
    AssignRange(m_GraphicsAPIs, apis, count);
}

void BuildSettings::SetRuntimeClassHashes(const ClassHash* hashes, uint32_t count)
{
    AssignRange(m_RuntimeClassHashes, hashes, count);
    SortRuntimeClassHashes();
}

void BuildSettings::SetScriptHashes(const ScriptHash* hashes, uint32_t count)
{
    AssignRange(m_ScriptHashes, hashes, count);
}

BuildSettings* GetBuildSettings()
{
    return GetManagerOfClass<BuildSettings>(kBuildSettingsSlot);
}

CoreString GetScenePathFromName(const CoreString& name)
{
    CoreString path(name);
    if (!BeginsWithPathPrefix(path, kAssetsPrefix))
        path = CoreString(kAssetsPrefix) + path;
    const size_t extension = sizeof(kSceneExtension) - 1;
    if (!EndsWithCaseInsensitive(path.c_str(), path.size(), kSceneExtension, extension))
        path += kSceneExtension;
    return path;
}

void PreloadNativePlugins()
{
    BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr)
        return;
    // A copy: a plug-in's load may reach the manager.
    dynamic_array<CoreString> names(settings->GetPreloadedPlugins());
    for (const CoreString& name : names)
    {
        FindNativePlugin(name.c_str(), nullptr);
        SendGraphicsDeviceEventToPlugins(nullptr, kGfxRendererNull, kGfxDeviceEventInitialize);
    }
}
