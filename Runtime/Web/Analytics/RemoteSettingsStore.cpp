/*
 * Keeps typed key-value settings taken from a configuration document and answers lookups from them
 * under one lock. The listener map calls OnPrefs, which hands the document to ApplyDocument; that
 * replaces the whole map and then posts RunUpdate through the poster. RunUpdate calls whatever
 * function is installed in the process-wide update pointer, which all stores share. A getter
 * returns the caller's default unless both the key and the kind match.
 */
#include "Runtime/Web/Analytics/RemoteSettingsStore.h"

#include <atomic>
#include <limits>

#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Web/Analytics/ConfigListenerMap.h"

namespace
{
std::atomic<void (*)()> s_UpdateCall{nullptr};

void RunUpdate(void*)
{
    CallRemoteSettingsOnUpdate();
}

void PostToMainThread(void (*function)(void*), void* userData)
{
    // Without a queue the notification is dropped; the new settings are already in place and can
    // still be read.
    if (BackgroundWorkerQueue* queue = GetBackgroundWorkerQueue())
        queue->Enqueue(function, userData);
}
} // namespace

void SetRemoteSettingsUpdateCall(void (*call)())
{
    s_UpdateCall.store(call);
}

void CallRemoteSettingsOnUpdate()
{
    // The pointer is loaded once, so the null test and the call use the same value even if another
    // thread replaces it in between.
    if (void (*call)() = s_UpdateCall.load())
        call();
}

RemoteSettingsStore::RemoteSettingsStore() : m_Poster(&PostToMainThread)
{
}

void RemoteSettingsStore::SetPoster(Poster poster)
{
    m_Poster = poster != nullptr ? poster : &PostToMainThread;
}

void RemoteSettingsStore::Register(ConfigListenerMap& map)
{
    if (m_Registered)
        return;
    // The map is given this store's address. Destroying the store does not take it out again, so
    // Unregister must be called first, with the same map.
    map.Register(CoreString(kSectionName), &RemoteSettingsStore::OnPrefs, this);
    m_Registered = true;
}

void RemoteSettingsStore::Unregister(ConfigListenerMap& map)
{
    if (!m_Registered)
        return;
    map.Unregister(CoreString(kSectionName), &RemoteSettingsStore::OnPrefs, this);
    m_Registered = false;
}

void RemoteSettingsStore::OnPrefs(const void* self, const CoreString& name, const JsonValue& root)
{
    if (name != kSectionName)
        return;
    static_cast<RemoteSettingsStore*>(const_cast<void*>(self))->ApplyDocument(root);
}

void RemoteSettingsStore::ApplyDocument(const JsonValue& root)
{
    if (!root.IsObject())
        return;
    JsonValue::ConstMemberIterator prefs = root.FindMember(kSectionName);
    if (prefs == root.MemberEnd() || !prefs->value.IsObject())
        return;
    {
        // Clearing and refilling happen under one lock, so a reader sees either the old set or the
        // new one, never a half-filled map.
        Mutex::AutoLock lock(m_Lock);
        m_Settings.clear();
        for (JsonValue::ConstMemberIterator it = prefs->value.MemberBegin(); it != prefs->value.MemberEnd(); ++it)
        {
            // Counts stored entries, not members read: skipped kinds take no room, and members
            // past the limit are left out in document order.
            if (m_Settings.size() >= kRemoteSettingsMaxEntries)
                break;
            const JsonValue& member = it->value;
            Value value;
            // Integers are numbers too, so this test must come before IsNumber. 7 is kept as an
            // int, while 2.5, or 3000000000, which does not fit 32 bits, is kept as a float.
            if (member.IsInt())
            {
                value.kind = kRemoteSettingInt;
                value.number.i = member.GetInt();
            }
            else if (member.IsNumber())
            {
                value.kind = kRemoteSettingFloat;
                value.number.f = static_cast<float>(member.GetDouble());
            }
            else if (member.IsBool())
            {
                value.kind = kRemoteSettingBool;
                value.number.b = member.GetBool();
            }
            else if (member.IsString())
            {
                value.kind = kRemoteSettingString;
                value.text.assign(member.GetString(), member.GetStringLength());
            }
            else
                continue; // null, arrays and objects have no kind
            CoreString key(it->name.GetString(), it->name.GetStringLength());
            // emplace does not overwrite, so when a document repeats a key the first usable value
            // stays.
            m_Settings.emplace(key, value);
        }
    }
    // Posted after the lock is released, since a poster may run the callback at once and that
    // callback may read settings, which takes the same lock.
    m_Poster(&RunUpdate, nullptr);
}

const RemoteSettingsStore::Value* RemoteSettingsStore::Find(const CoreString& key, RemoteSettingKind kind) const
{
    // The caller must hold m_Lock and finish with the pointer before releasing it, as the next
    // document clears the map. Kinds are not converted: a value sent as 1 is an int, so GetFloat
    // returns its default although HasKey is true.
    auto found = m_Settings.find(key);
    return found != m_Settings.end() && found->second.kind == kind ? &found->second : nullptr;
}

int32_t RemoteSettingsStore::GetInt(const CoreString& key, int32_t defaultValue) const
{
    Mutex::AutoLock lock(m_Lock);
    const Value* value = Find(key, kRemoteSettingInt);
    return value != nullptr ? value->number.i : defaultValue;
}

float RemoteSettingsStore::GetFloat(const CoreString& key, float defaultValue) const
{
    Mutex::AutoLock lock(m_Lock);
    const Value* value = Find(key, kRemoteSettingFloat);
    return value != nullptr ? value->number.f : defaultValue;
}

bool RemoteSettingsStore::GetBool(const CoreString& key, bool defaultValue) const
{
    Mutex::AutoLock lock(m_Lock);
    const Value* value = Find(key, kRemoteSettingBool);
    return value != nullptr ? value->number.b : defaultValue;
}

CoreString RemoteSettingsStore::GetString(const CoreString& key, const CoreString& defaultValue) const
{
    Mutex::AutoLock lock(m_Lock);
    const Value* value = Find(key, kRemoteSettingString);
    // The returned text is copied while the lock is still held.
    return value != nullptr ? value->text : defaultValue;
}

bool RemoteSettingsStore::HasKey(const CoreString& key) const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Settings.find(key) != m_Settings.end();
}

dynamic_array<CoreString> RemoteSettingsStore::GetKeys() const
{
    Mutex::AutoLock lock(m_Lock);
    dynamic_array<CoreString> keys(kMemCloudService);
    for (const auto& entry : m_Settings)
        keys.push_back(entry.first);
    return keys;
}

uint32_t RemoteSettingsStore::GetCount() const
{
    Mutex::AutoLock lock(m_Lock);
    return static_cast<uint32_t>(m_Settings.size());
}
