// The internal calls of OrvexEngine.Gradient (its own core group): the
// managed gradient owns a native Gradient (Runtime/Core/Math/Gradient.h)
// through its first field, from Init (its constructor, which the
// script-field serializer runs too) to Cleanup (its finalizer). Key arrays
// are checked (null, more than eight) before anything is written, and read
// through CopyArrayArgument; a refused array is logged and changes nothing.
// Main thread, but for Cleanup, which the finalizer thread runs.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Keys cross to and from managed arrays as whole structs, so the sizes must agree: four colour
// floats and a time make 5 x 4 = 20 bytes, alpha and time make 8.
static_assert(sizeof(GradientColorKey) == 20 && sizeof(GradientAlphaKey) == 8, "the managed key layouts");

// The result can be null, so each caller tests it before touching the gradient.
Gradient* GradientOf(MonoObject* self)
{
    return Bindings::GetOwnedRef<Gradient>(self);
}

// The array's keys, or false (logged) for a null array or one of more than
// eight keys.
template<class Key>
bool ReadKeys(MonoArray* array, const char* kind, dynamic_array<Key>& out)
{
    // The kind word is spliced into the message, so "Color" prints as "ColorKey array". An empty
    // array is not refused here and goes on with zero keys.
    if (array == nullptr)
    {
        ORVEX_ERROR("SetKeys: Invalid input %sKey array", kind);
        return false;
    }
    const uintptr_t length = Scripting::GetArrayLength(array);
    if (length > kGradientMaxKeys)
    {
        // The first letter of kind selects the word in the message, so callers must pass "Color"
        // with a capital C; anything else is reported as alpha.
        ORVEX_ERROR("Max number of %s keys is %d (given %d)", kind[0] == 'C' ? "color" : "alpha",
                    int32_t(kGradientMaxKeys), int32_t(length));
        return false;
    }
    Bindings::CopyArrayArgument(array, out);
    return true;
}

void Init(MonoObject* self)
{
    // Allocated under kMemMono, and Cleanup must free it under the same label.
    Scripting::SetCachedNativePointer(self, ORVEX_NEW(Gradient, kMemMono));
}

void Cleanup(MonoObject* self)
{
    Gradient* gradient = static_cast<Gradient*>(Bindings::GetNativePointer(self));
    if (gradient == nullptr)
        return;
    // The pointer is cleared before the delete, so the managed object does not refer to freed
    // memory and a second Cleanup finds null and returns.
    Scripting::SetCachedNativePointer(self, nullptr);
    ORVEX_DELETE(gradient, kMemMono);
}

MonoArray* GetColorKeys(MonoObject* self)
{
    Gradient* gradient = GradientOf(self);
    if (gradient == nullptr)
        return nullptr;
    GradientColorKey keys[kGradientMaxKeys];
    for (int i = 0; i < gradient->m_NumColorKeys; ++i)
    {
        keys[i].color = gradient->m_Keys[i];
        // Colour and alpha keys share m_Keys, so the alpha at this index belongs to an alpha key.
        // It is overwritten with 1 to keep it out of the colour key.
        keys[i].color.a = 1.0f;
        // Times are stored as fractions of 65535: 0 becomes 0.0, 65535 becomes 1.0 and 13107
        // becomes 0.2.
        keys[i].time = float(gradient->m_ColorTimes[i]) / 65535.0f;
    }
    return Bindings::NewValueArray(Scripting::FindEngineClass("GradientColorKey"), keys,
                                   uintptr_t(gradient->m_NumColorKeys));
}

void SetColorKeys(MonoObject* self, MonoArray* array)
{
    Gradient* gradient = GradientOf(self);
    dynamic_array<GradientColorKey> keys(kMemTempAlloc);
    // The null test comes first, so without a native gradient the array is neither read nor logged
    // about.
    if (gradient != nullptr && ReadKeys(array, "Color", keys))
        gradient->SetColorKeys(keys.data(), int(keys.size()));
}

MonoArray* GetAlphaKeys(MonoObject* self)
{
    Gradient* gradient = GradientOf(self);
    if (gradient == nullptr)
        return nullptr;
    GradientAlphaKey keys[kGradientMaxKeys];
    for (int i = 0; i < gradient->m_NumAlphaKeys; ++i)
    {
        // Just the alpha channel is taken from the shared entry; its colour belongs to the colour
        // key with the same index.
        keys[i].alpha = gradient->m_Keys[i].a;
        keys[i].time = float(gradient->m_AlphaTimes[i]) / 65535.0f;
    }
    return Bindings::NewValueArray(Scripting::FindEngineClass("GradientAlphaKey"), keys,
                                   uintptr_t(gradient->m_NumAlphaKeys));
}

void SetAlphaKeys(MonoObject* self, MonoArray* array)
{
    Gradient* gradient = GradientOf(self);
    dynamic_array<GradientAlphaKey> keys(kMemTempAlloc);
    if (gradient != nullptr && ReadKeys(array, "Alpha", keys))
        gradient->SetAlphaKeys(keys.data(), int(keys.size()));
}

void SetKeys(MonoObject* self, MonoArray* colorArray, MonoArray* alphaArray)
{
    Gradient* gradient = GradientOf(self);
    if (gradient == nullptr)
        return;
    dynamic_array<GradientColorKey> colorKeys(kMemTempAlloc);
    dynamic_array<GradientAlphaKey> alphaKeys(kMemTempAlloc);
    // Both arrays are read before the gradient is written, so a good colour array with a bad alpha
    // array changes nothing. If the colour array is refused, the alpha array is not examined and
    // one error is logged.
    if (!ReadKeys(colorArray, "Color", colorKeys) || !ReadKeys(alphaArray, "Alpha", alphaKeys))
        return;
    gradient->SetKeys(colorKeys.data(), int(colorKeys.size()), alphaKeys.data(), int(alphaKeys.size()));
}

int32_t GetMode(MonoObject* self)
{
    Gradient* gradient = GradientOf(self);
    return gradient != nullptr ? gradient->m_Mode : 0;
}

void SetMode(MonoObject* self, int32_t mode)
{
    if (Gradient* gradient = GradientOf(self))
        gradient->m_Mode = mode;
}

void Evaluate(MonoObject* self, float time, ColorRGBAf* out)
{
    Gradient* gradient = GradientOf(self);
    if (gradient == nullptr)
        return;
    // Clamps to the gradient's range, so -0.5 evaluates as 0 and 1.5 as 1. Without a gradient the
    // function has already returned and out is left unwritten.
    const float clamped = time < 0.0f ? 0.0f : (time > 1.0f ? 1.0f : time);
    Bindings::WriteStruct(gradient->Evaluate(clamped), out);
}

const char* const kGradientCallNames[] = {
    "OrvexEngine.Gradient::Init",
    "OrvexEngine.Gradient::Cleanup",
    "OrvexEngine.Gradient::get_colorKeys",
    "OrvexEngine.Gradient::set_colorKeys",
    "OrvexEngine.Gradient::get_alphaKeys",
    "OrvexEngine.Gradient::set_alphaKeys",
    "OrvexEngine.Gradient::SetKeys",
    "OrvexEngine.Gradient::get_mode",
    "OrvexEngine.Gradient::set_mode",
    "OrvexEngine.Gradient::INTERNAL_CALL_Evaluate",
    nullptr,
};
// Entry n here serves name n above, so both tables must be edited together and in the same order.
const void* const kGradientCallFunctions[] = {
    reinterpret_cast<const void*>(&Init),
    reinterpret_cast<const void*>(&Cleanup),
    reinterpret_cast<const void*>(&GetColorKeys),
    reinterpret_cast<const void*>(&SetColorKeys),
    reinterpret_cast<const void*>(&GetAlphaKeys),
    reinterpret_cast<const void*>(&SetAlphaKeys),
    reinterpret_cast<const void*>(&SetKeys),
    reinterpret_cast<const void*>(&GetMode),
    reinterpret_cast<const void*>(&SetMode),
    reinterpret_cast<const void*>(&Evaluate),
    nullptr,
};
// This catches an entry missing from one table, but two swapped entries keep the sizes equal and
// pass.
static_assert(sizeof(kGradientCallNames) == sizeof(kGradientCallFunctions), "one function per name");

void RegisterGradientBindings()
{
    RegisterInternalCallTable(InternalCallTable{kGradientCallNames, kGradientCallFunctions});
}

// Constructing this static object is what enters the gradient calls under their group; no other
// code here calls RegisterGradientBindings.
const CoreInternalCallRegistration s_Gradient(kCallsGradient, RegisterGradientBindings);
} // namespace
