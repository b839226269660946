// The internal calls of OrvexEngine.PlayerPrefs: the player preferences of
// the platform (PlatformBindingServices), keys and values converted to
// UTF-8. Every write is stored at once, so Save has nothing to do; the
// managed Set forms raise PlayerPrefsException when a Try form answers
// false.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/PlatformBindingServices.h"
#include "Runtime/Mono/InternalCallRegistration.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

namespace
{
const PlatformBindingServices& Services()
{
    return GetPlatformBindingServices();
}

bool TrySetInt(MonoString* key, int32_t value)
{
    Bindings::StringArgument name(key);
    return Services().setIntPreference != nullptr && Services().setIntPreference(name.Get(), value);
}

bool TrySetFloat(MonoString* key, float value)
{
    Bindings::StringArgument name(key);
    return Services().setFloatPreference != nullptr && Services().setFloatPreference(name.Get(), value);
}

bool TrySetString(MonoString* key, MonoString* value)
{
    Bindings::StringArgument name(key);
    Bindings::StringArgument text(value);
    return Services().setStringPreference != nullptr && Services().setStringPreference(name.Get(), text.Get());
}

int32_t GetInt(MonoString* key, int32_t defaultValue)
{
    Bindings::StringArgument name(key);
    return Services().getIntPreference != nullptr ? Services().getIntPreference(name.Get(), defaultValue)
                                                  : defaultValue;
}

float GetFloat(MonoString* key, float defaultValue)
{
    Bindings::StringArgument name(key);
    return Services().getFloatPreference != nullptr ? Services().getFloatPreference(name.Get(), defaultValue)
                                                    : defaultValue;
}

MonoString* GetString(MonoString* key, MonoString* defaultValue)
{
    Bindings::StringArgument name(key);
    Bindings::StringArgument fallback(defaultValue);
    return Bindings::NewString(Services().getStringPreference != nullptr
                                   ? Services().getStringPreference(name.Get(), fallback.Get())
                                   : fallback.Get());
}

bool HasKey(MonoString* key)
{
    Bindings::StringArgument name(key);
    return Services().hasPreference != nullptr && Services().hasPreference(name.Get());
}

void DeleteKey(MonoString* key)
{
    Bindings::StringArgument name(key);
    if (Services().deletePreference != nullptr)
        Services().deletePreference(name.Get());
}

void DeleteAll()
{
    if (Services().deleteAllPreferences != nullptr)
        Services().deleteAllPreferences();
}

void Save() {}

void RegisterPlayerPrefsBindings()
{
    const BindingEntry entries[] = {
        {"TrySetInt", BindingFunction(&TrySetInt)},
        {"TrySetFloat", BindingFunction(&TrySetFloat)},
        {"TrySetSetString", BindingFunction(&TrySetString)},
        {"GetInt", BindingFunction(&GetInt)},
        {"GetFloat", BindingFunction(&GetFloat)},
        {"GetString", BindingFunction(&GetString)},
        {"HasKey", BindingFunction(&HasKey)},
        {"DeleteKey", BindingFunction(&DeleteKey)},
        {"DeleteAll", BindingFunction(&DeleteAll)},
        {"Save", BindingFunction(&Save)},
    };
    RegisterBindings("OrvexEngine.PlayerPrefs", entries);
}

const CoreInternalCallRegistration s_PlayerPrefs(kCallsPlayerPrefs, RegisterPlayerPrefsBindings);
} // namespace
