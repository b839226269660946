#pragma once

// Remote settings: the key-value pairs of the remote configuration's "prefs"
// section, kept for scripts. Every dispatch that has a "prefs" object
// replaces all entries (an empty object empties the store) and posts the
// scripts' update call to the main thread; a configuration without one
// changes nothing and calls nothing. Keys and texts are kept as the UTF-8
// bytes they arrived as; the store keeps at most kRemoteSettingsMaxEntries.
//
// Threading: written on the thread that dispatches the configuration (the
// container's worker), read on the main thread; every access takes the
// store's lock. The update call runs on the main thread, from the background
// worker queue's main-thread list.

#include <cstdint>
#include <map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Json/JsonAllocator.h"

class ConfigListenerMap;

enum RemoteSettingKind : int32_t
{
    kRemoteSettingInt = 0,
    kRemoteSettingFloat = 1,
    kRemoteSettingBool = 2,
    kRemoteSettingString = 3,
};

inline constexpr uint32_t kRemoteSettingsMaxEntries = 4096;

class RemoteSettingsStore
{
public:
    static constexpr char kSectionName[] = "prefs";
    // Hands a callback to the main thread.
    typedef void (*Poster)(void (*function)(void*), void* userData);

    RemoteSettingsStore();

    // Once per registered flag.
    void Register(ConfigListenerMap& map);
    void Unregister(ConfigListenerMap& map);
    bool IsRegistered() const { return m_Registered; }

    // Reads the root's "prefs" object, when it has one.
    void ApplyDocument(const JsonValue& root);
    static void OnPrefs(const void* self, const CoreString& name, const JsonValue& root);

    int32_t GetInt(const CoreString& key, int32_t defaultValue) const;
    float GetFloat(const CoreString& key, float defaultValue) const;
    bool GetBool(const CoreString& key, bool defaultValue) const;
    CoreString GetString(const CoreString& key, const CoreString& defaultValue) const;
    bool HasKey(const CoreString& key) const;
    // In byte order.
    dynamic_array<CoreString> GetKeys() const;
    uint32_t GetCount() const;

    // Null restores the background worker queue's main-thread list.
    void SetPoster(Poster poster);

private:
    struct Value
    {
        RemoteSettingKind kind = kRemoteSettingInt;
        union
        {
            int32_t i;
            float f;
            bool b;
        } number{};
        CoreString text;
    };
    const Value* Find(const CoreString& key, RemoteSettingKind kind) const;

    mutable Mutex m_Lock;
    std::map<CoreString, Value> m_Settings;
    bool m_Registered = false;
    Poster m_Poster;
};

// What the posted update runs on the main thread: the scripts' update call,
// installed by the script bindings (nothing while none is installed).
void SetRemoteSettingsUpdateCall(void (*call)());
void CallRemoteSettingsOnUpdate();
