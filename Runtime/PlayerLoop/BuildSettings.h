#pragma once

// The global manager that says what the build contains (manager table slot
// 10, "BuildSettings", persistent type id 141, class version 2): the scenes in
// build order (the scene at index i is the data file "level%d" with i), the
// native plug-ins loaded before anything else, the VR devices, the features
// compiled in, the graphics APIs in preference order, the hashes of the engine
// classes and scripts the data was built with, and the engine version that
// wrote the data.
//
// Each constructed manager registers PreloadNativePlugins in
// GlobalCallbacks::engineSettingsLoaded and removes that registration again
// when it is destroyed.
//
// Reading data whose "m_Version" is older than kMinimumBuildSettingsVersion
// (or that has no "m_Version", since the constructor's text is older) logs
// "Incompatible build settings." and ends the process with exit code 1
// through the exit handler (SetBuildSettingsExitHandler; by default
// std::_Exit after flushing the standard streams). When a handler returns
// (tests), the rest of the data is left unread.
//
// The scene-name lookups (GetSceneIndex, GetScenePathFromName) compare ASCII
// case-insensitively. The scene loader reaches them through SceneLoadingHooks
// (Runtime/Serialization/SceneLoadingHooks.h), which InstallPlayerLoopWiring
// fills from here.
//
// Threading: main thread.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

struct RuntimeTypeRecord;

// The oldest engine version whose build settings this player reads, and the
// text a new manager holds until "m_Version" is read (older than the minimum).
inline constexpr char kMinimumBuildSettingsVersion[] = "5.0.0a1";
inline constexpr char kDefaultBuildSettingsVersion[] = "1.0.0a1";

typedef void (*BuildSettingsExitHandler)(int32_t exitCode);
// Null restores the default (flush, then std::_Exit).
void SetBuildSettingsExitHandler(BuildSettingsExitHandler handler);

class BuildSettings : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef std::pair<const RuntimeTypeRecord*, Hash128> ClassHash;
    typedef std::pair<Hash128, Hash128> ScriptHash;

    BuildSettings(MemoryLabel label, ObjectCreationMode mode);
    ~BuildSettings() override;

    ORVEX_DECLARE_CLASS(BuildSettings, GlobalGameManager)

    // Rebuilds the level file names ("level%d" for every scene).
    void AwakeAfterLoad(int32_t awakeMode) override;

    // The build index of a scene name or path, or -1:
    // - a name with '/': the first scene whose path equals it; else the first
    //   whose path, reduced (without extension, and without its first
    //   component when it begins with "Assets/"), equals it;
    // - a name without '/': the first scene whose file name without extension
    //   equals it.
    int32_t GetSceneIndex(const CoreString& name) const;
    // Empty for an index outside the scene list.
    CoreString GetLevelFileName(int32_t index) const;
    uint32_t GetSceneCount() const { return m_Scenes.size(); }
    // Empty for an index outside the scene list.
    CoreString GetScenePath(int32_t index) const;

    // All zero when the class or script has no entry.
    Hash128 GetRuntimeClassHash(const RuntimeTypeRecord* type) const;
    Hash128 GetScriptHash(const Hash128& script) const;

    const dynamic_array<CoreString>& GetScenes() const { return m_Scenes; }
    const dynamic_array<CoreString>& GetPreloadedPlugins() const { return m_PreloadedPlugins; }
    const dynamic_array<CoreString>& GetEnabledVRDevices() const { return m_EnabledVRDevices; }
    // The VR device names a game is built for (the data folder gives them).
    void SetEnabledVRDevices(const dynamic_array<CoreString>& names) { m_EnabledVRDevices = names; }
    const dynamic_array<CoreString>& GetBuildTags() const { return m_BuildTags; }
    const dynamic_array<int32_t>& GetGraphicsAPIs() const { return m_GraphicsAPIs; }
    const CoreString& GetVersion() const { return m_Version; }
    const CoreString& GetAuthToken() const { return m_AuthToken; }
    const GUID& GetBuildGUID() const { return m_BuildGUID; }
    // Sorted by the class record.
    const dynamic_array<ClassHash>& GetRuntimeClassHashes() const { return m_RuntimeClassHashes; }
    const dynamic_array<ScriptHash>& GetScriptHashes() const { return m_ScriptHashes; }

    // Setters for whoever builds settings in memory (tests, sample data).
    void SetScenes(const CoreString* paths, uint32_t count);
    void SetPreloadedPlugins(const CoreString* names, uint32_t count);
    void SetGraphicsAPIs(const int32_t* apis, uint32_t count);
    void SetVersion(const CoreString& version) { m_Version = version; }
    void SetBuildGUID(const GUID& guid) { m_BuildGUID = guid; }
    void SetRuntimeClassHashes(const ClassHash* hashes, uint32_t count);
    void SetScriptHashes(const ScriptHash* hashes, uint32_t count);

    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool hasClusterRendering = false;

private:
    // Whether "m_Version" is at least the minimum; logs and calls the exit
    // handler when not.
    bool CheckVersionCompatible() const;
    void SortRuntimeClassHashes();
    void RebuildLevelNames();

    dynamic_array<CoreString> m_Scenes;
    dynamic_array<CoreString> m_PreloadedPlugins;
    dynamic_array<CoreString> m_EnabledVRDevices;
    dynamic_array<CoreString> m_BuildTags;
    GUID m_BuildGUID;
    CoreString m_Version;
    CoreString m_AuthToken;
    dynamic_array<ClassHash> m_RuntimeClassHashes;
    dynamic_array<ScriptHash> m_ScriptHashes;
    dynamic_array<int32_t> m_GraphicsAPIs;
    // Not serialized: "level%d" per scene.
    dynamic_array<CoreString> m_LevelNames;
};

// The manager of slot 10, or null.
BuildSettings* GetBuildSettings();

// The scene asset path of a name: "Assets/" put in front unless it begins
// with that prefix, ".orvex" appended unless it ends with it (both ASCII
// case-insensitive).
CoreString GetScenePathFromName(const CoreString& name);

// The reaction to engineSettingsLoaded: loads each "preloadedPlugins" name in
// order, and after each one sends the loaded plug-ins a graphics device event
// with no device, renderer 4 (none yet) and event type 0.
void PreloadNativePlugins();

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Scenes, "scenes");
    transfer.Transfer(m_PreloadedPlugins, "preloadedPlugins");
    transfer.Transfer(m_EnabledVRDevices, "enabledVRDevices");
    transfer.Transfer(m_BuildTags, "buildTags");
    transfer.Transfer(m_BuildGUID, "buildGUID");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    if constexpr (TransferFunction::IsReading())
    {
        if (!CheckVersionCompatible())
            return;
    }
    transfer.TransferWithTypeString(m_RuntimeClassHashes, "runtimeClassHashes", "map", kNoTransferFlags);
    transfer.TransferWithTypeString(m_ScriptHashes, "scriptHashes", "map", kNoTransferFlags);
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    if constexpr (TransferFunction::IsReading())
        SortRuntimeClassHashes();
}
