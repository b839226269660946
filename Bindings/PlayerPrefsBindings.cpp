// The internal calls of OrvexEngine.PlayerPrefs: the shell's player
// preferences (Platform/Windows/PlayerPrefs.h), keys and values converted to
// UTF-8. Every write is stored at once, so Save has nothing to do; the
// managed Set forms raise PlayerPrefsException when a Try form answers
// false.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Runtime/Mono/InternalCallRegistration.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

namespace
{
// The native result goes back unchanged as the only sign of failure; nothing is raised here. The
// converted key must outlive the native call, so it is held in a local rather than passed on as a
// bare pointer.
bool TrySetInt(MonoString* key, int32_t value)
{
    Bindings::StringArgument name(key);
    return PlayerPrefsSetInt(name.Get(), value);
}

bool TrySetFloat(MonoString* key, float value)
{
    Bindings::StringArgument name(key);
    return PlayerPrefsSetFloat(name.Get(), value);
}

bool TrySetString(MonoString* key, MonoString* value)
{
    Bindings::StringArgument name(key);
    Bindings::StringArgument text(value);
    return PlayerPrefsSetString(name.Get(), text.Get());
}

int32_t GetInt(MonoString* key, int32_t defaultValue)
{
    Bindings::StringArgument name(key);
    return PlayerPrefsGetInt(name.Get(), defaultValue);
}

float GetFloat(MonoString* key, float defaultValue)
{
    Bindings::StringArgument name(key);
    return PlayerPrefsGetFloat(name.Get(), defaultValue);
}

// The default makes the round trip through UTF-8 too, so even when it is the answer the script
// gets a string built by NewString, not the object it passed in.
MonoString* GetString(MonoString* key, MonoString* defaultValue)
{
    Bindings::StringArgument name(key);
    Bindings::StringArgument fallback(defaultValue);
    return Bindings::NewString(PlayerPrefsGetString(name.Get(), fallback.Get()));
}

bool HasKey(MonoString* key)
{
    Bindings::StringArgument name(key);
    return PlayerPrefsHasKey(name.Get());
}

void DeleteKey(MonoString* key)
{
    Bindings::StringArgument name(key);
    PlayerPrefsDeleteKey(name.Get());
}

// Empty but still registered below, because Mono raises an exception when a script calls an
// internal call that has no native function.
void Save() {}

void RegisterPlayerPrefsBindings()
{
    // The names carry no class prefix, as the class is given once to RegisterBindings.
    // PlayerPrefsDeleteAll is bound directly: it has no managed string to convert, so it needs no
    // wrapper here.
    const BindingEntry entries[] = {
        {"TrySetInt", BindingFunction(&TrySetInt)},
        {"TrySetFloat", BindingFunction(&TrySetFloat)},
        {"TrySetSetString", BindingFunction(&TrySetString)},
        {"GetInt", BindingFunction(&GetInt)},
        {"GetFloat", BindingFunction(&GetFloat)},
        {"GetString", BindingFunction(&GetString)},
        {"HasKey", BindingFunction(&HasKey)},
        {"DeleteKey", BindingFunction(&DeleteKey)},
        {"DeleteAll", BindingFunction(&PlayerPrefsDeleteAll)},
        {"Save", BindingFunction(&Save)},
    };
    RegisterBindings("OrvexEngine.PlayerPrefs", entries);
}

// Constructed during static initialization, which hands over the register function without any
// explicit call from elsewhere in this file.
const CoreInternalCallRegistration s_PlayerPrefs(kCallsPlayerPrefs, RegisterPlayerPrefsBindings);
} // namespace
