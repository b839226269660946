#include "Bindings/AudioBindings.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Bindings/ManagedValueLists.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Audio/AudioWiring.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"

namespace
{
void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (!IsMonoLoaded())
        return;
    const ScriptingMethod& method = GetAudioScriptingClasses().invokeOnAudioConfigurationChanged;
    if (!method)
        return;
    ManagedMethodCall call(method);
    call.AddBool(deviceWasChanged);
    call.Invoke(nullptr);
}

// The float arrays handed to scripts, one of each length asked for (held by
// a strong handle; the audio calls are serialised by the clip's and the
// filters' locks, so one array of a length is never in two calls). Dropped
// when the script assemblies are reloaded.
struct FloatArrays
{
    Mutex lock;
    std::vector<std::pair<uint32_t, ManagedObjectHandle>> arrays;
};
FloatArrays& GetFloatArrays()
{
    static FloatArrays arrays;
    return arrays;
}

void DropFloatArrays()
{
    FloatArrays& cache = GetFloatArrays();
    Mutex::AutoLock lock(cache.lock);
    // Without a runtime the handles are gone with it.
    if (IsMonoLoaded())
        for (auto& entry : cache.arrays)
            entry.second.Release();
    cache.arrays.clear();
}

MonoArray* FloatArrayOf(uint32_t count)
{
    FloatArrays& cache = GetFloatArrays();
    Mutex::AutoLock lock(cache.lock);
    for (auto& entry : cache.arrays)
        if (entry.first == count)
            return static_cast<MonoArray*>(entry.second.Resolve());
    MonoArray* array = Scripting::NewArray(Scripting::FindCorlibClass("Single", "System"), count);
    if (array == nullptr)
        return nullptr;
    cache.arrays.emplace_back(count, ManagedObjectHandle());
    cache.arrays.back().second.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(array));
    return array;
}

float* FloatElements(MonoArray* array, uint32_t count)
{
    return static_cast<float*>(const_cast<void*>(Bindings::ValueArrayElements(array, count, sizeof(float))));
}

void* CurrentDomain()
{
    return IsMonoLoaded() ? Scripting::GetCurrentDomain() : nullptr;
}

// Runs `method` on `target` with the argument `add` puts in; false when an
// exception escaped.
template<class AddArguments>
bool InvokeOn(const ScriptingMethod& method, MonoObject* target, int32_t context, AddArguments add)
{
    ManagedMethodCall call(method);
    call.SetTarget(target);
    call.SetContext(context);
    add(call);
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    return exception == nullptr;
}

// The clip's PCM reader: the script fills the array, which is copied out.
bool InvokeClipPCMReader(Object* clip, void* domain, float* data, uint32_t count)
{
    const ScriptingMethod& method = GetAudioScriptingClasses().invokePCMReaderCallback_Internal;
    if (!IsMonoLoaded() || !method || clip == nullptr)
        return false;
    ScopedThreadAttach attach(static_cast<MonoDomain*>(domain));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(clip);
    MonoArray* array = FloatArrayOf(count);
    float* elements = FloatElements(array, count);
    if (wrapper == nullptr || elements == nullptr ||
        !InvokeOn(method, wrapper, clip->GetInstanceID(), [array](ManagedMethodCall& call) { call.AddArray(array); }))
        return false;
    std::memcpy(data, elements, size_t(count) * sizeof(float));
    return true;
}

bool InvokeClipSetPosition(Object* clip, void* domain, int32_t position)
{
    const ScriptingMethod& method = GetAudioScriptingClasses().invokePCMSetPositionCallback_Internal;
    if (!IsMonoLoaded() || !method || clip == nullptr)
        return false;
    ScopedThreadAttach attach(static_cast<MonoDomain*>(domain));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(clip);
    return wrapper != nullptr && InvokeOn(method, wrapper, clip->GetInstanceID(),
                                          [position](ManagedMethodCall& call) { call.AddInt(position); });
}

// A behaviour's OnAudioFilterRead with the block and the channel count.
bool InvokeFilterRead(Object* behaviour, void* domain, float* data, uint32_t count, int32_t channels)
{
    if (!IsMonoLoaded() || behaviour == nullptr || !behaviour->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return false;
    MonoBehaviour& script = *static_cast<MonoBehaviour*>(behaviour);
    ScopedThreadAttach attach(static_cast<MonoDomain*>(domain));
    const ScriptingMethod method = script.GetMethod(kScriptSlotAudioFilterRead);
    MonoObject* instance = script.GetInstance();
    MonoArray* array = FloatArrayOf(count);
    float* elements = FloatElements(array, count);
    if (!method || instance == nullptr || elements == nullptr)
        return false;
    std::memcpy(elements, data, size_t(count) * sizeof(float));
    if (!InvokeOn(method, instance, behaviour->GetInstanceID(),
                  [array, channels](ManagedMethodCall& call)
                  {
                      call.AddArray(array);
                      call.AddInt(channels);
                  }))
        return false;
    std::memcpy(data, elements, size_t(count) * sizeof(float));
    return true;
}

const AudioScriptHooks kAudioScriptHooks = {&InvokeOnAudioConfigurationChanged, &InvokeClipPCMReader,
                                            &InvokeClipSetPosition, &InvokeFilterRead, &CurrentDomain};

void CleanupAudio()
{
    GetGlobalCallbacks().scriptAssembliesReloaded.Unregister(&DropFloatArrays);
    DropFloatArrays();
    SetAudioScriptHooks(nullptr);
    CleanupAudioModule();
}

ModuleEntryPoints AudioEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterAudioInternalCalls;
    entries.initialize = &InitializeAudioModule;
    entries.cleanup = &CleanupAudio;
    return entries;
}

const ModuleRegistration s_AudioModule(kModuleAudio, AudioEntryPoints());
} // namespace

void RegisterAudioInternalCalls()
{
    // Not the wiring list's: the managed calls live in the bindings, above
    // the player that holds the list.
    SetAudioScriptHooks(&kAudioScriptHooks);
    RegisterAudioSourceBindings();
    RegisterAudioMixerBindings();
    if (!GetGlobalCallbacks().scriptAssembliesReloaded.IsRegistered(&DropFloatArrays))
        GetGlobalCallbacks().scriptAssembliesReloaded.Register(&DropFloatArrays);
}
