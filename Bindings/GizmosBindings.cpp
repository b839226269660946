// The internal calls of OrvexEngine.Gizmos (their own core group). The player
// draws no gizmos, so the class answers its fixed state: white, and the
// identity matrix.
//
// Threading: any thread; nothing is kept.

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Mono/InternalCallRegistration.h"

namespace
{
void Gizmos_get_color(ColorRGBAf* out)
{
    Bindings::WriteStruct(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), out);
}

// A default matrix is the identity.
void Gizmos_get_matrix(Matrix4x4f* out)
{
    Bindings::WriteStruct(Matrix4x4f(), out);
}

const char* const kGizmosCallNames[] = {
    "OrvexEngine.Gizmos::INTERNAL_get_color",
    "OrvexEngine.Gizmos::INTERNAL_get_matrix",
    nullptr,
};
const void* const kGizmosCallFunctions[] = {
    reinterpret_cast<const void*>(&Gizmos_get_color),
    reinterpret_cast<const void*>(&Gizmos_get_matrix),
    nullptr,
};
static_assert(sizeof(kGizmosCallNames) == sizeof(kGizmosCallFunctions), "one function per name");

void RegisterGizmosBindings()
{
    RegisterInternalCallTable(InternalCallTable{kGizmosCallNames, kGizmosCallFunctions});
}

const CoreInternalCallRegistration s_Gizmos(kCallsGizmos, RegisterGizmosBindings);
} // namespace
