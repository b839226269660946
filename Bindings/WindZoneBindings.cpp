// The internal calls of OrvexEngine.WindZone (its own core group): the six
// values of the zone in their stored order. A setter stores only a value
// that differs from the stored one (an equal one leaves the zone untouched).
// A wrapper without a native zone raises NullReferenceException without a
// message. The group's registrar also binds the one call of
// OrvexEngine.ExposedPropertyResolver, which has no group of its own: a
// resolver table (Runtime/Animation/Director/ExposedPropertyResolver.h)
// looks a property name up; a null table raises NullReferenceException
// "(null)". Main thread.

#include "Bindings/BindingHelpers.h"
#include "Runtime/Animation/Director/ExposedPropertyResolver.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
using Bindings::GetRef;

template<class T, T WindZone::*Field>
T GetValue(MonoObject* self)
{
    const WindZone* zone = GetRef<WindZone>(self);
    return zone != nullptr ? zone->*Field : T();
}

// Int and float setters travel in different registers: one function each.
template<class T, T WindZone::*Field>
void SetValue(MonoObject* self, T value)
{
    WindZone* zone = GetRef<WindZone>(self);
    if (zone != nullptr && !(zone->*Field == value))
        zone->*Field = value;
}

// The object the table holds for the name (valid set), else null (valid
// clear).
MonoObject* ResolveReferenceInternal(const ExposedPropertyResolver* resolver, const uint32_t* name, bool* isValid)
{
    if (resolver == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("(null)");
        return nullptr;
    }
    *isValid = false;
    bool found = false;
    Object* object = resolver->ResolveReferenceInternal(Bindings::ReadStruct(name), found);
    *isValid = found;
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

#define ORVEX_WINDZONE_PROPERTY(NAME, TYPE, FIELD)                                                                     \
    {"OrvexEngine.WindZone::get_" NAME, reinterpret_cast<const void*>(&GetValue<TYPE, &WindZone::FIELD>)},             \
    {                                                                                                                  \
        "OrvexEngine.WindZone::set_" NAME, reinterpret_cast<const void*>(&SetValue<TYPE, &WindZone::FIELD>)            \
    }

struct Entry
{
    const char* name;
    const void* function;
};
const Entry kEntries[] = {
    ORVEX_WINDZONE_PROPERTY("mode", int32_t, m_Mode),
    ORVEX_WINDZONE_PROPERTY("radius", float, m_Radius),
    ORVEX_WINDZONE_PROPERTY("windMain", float, m_WindMain),
    ORVEX_WINDZONE_PROPERTY("windTurbulence", float, m_WindTurbulence),
    ORVEX_WINDZONE_PROPERTY("windPulseMagnitude", float, m_WindPulseMagnitude),
    ORVEX_WINDZONE_PROPERTY("windPulseFrequency", float, m_WindPulseFrequency),
    {"OrvexEngine.ExposedPropertyResolver::INTERNAL_CALL_ResolveReferenceInternal",
     reinterpret_cast<const void*>(&ResolveReferenceInternal)},
};
#undef ORVEX_WINDZONE_PROPERTY
constexpr size_t kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

void RegisterWindZoneBindings()
{
    const char* names[kEntryCount + 1];
    const void* functions[kEntryCount + 1];
    for (size_t i = 0; i < kEntryCount; ++i)
    {
        names[i] = kEntries[i].name;
        functions[i] = kEntries[i].function;
    }
    names[kEntryCount] = nullptr;
    functions[kEntryCount] = nullptr;
    RegisterInternalCallTable(InternalCallTable{names, functions});
}

const CoreInternalCallRegistration s_WindZone(kCallsWindZone, RegisterWindZoneBindings);
} // namespace
