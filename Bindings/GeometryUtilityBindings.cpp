// The internal calls of OrvexEngine.GeometryUtility (in the graphics group):
// the six frustum planes of a matrix (into an array of at least six; a
// shorter one raises ArgumentException), the box against planes test and
// the bounds of points, over the geometry
// library (Runtime/Meshes/Intersection.h). Plane and point arrays are read
// through CopyArrayArgument. A null plane array raises ArgumentNullException;
// more planes than the test's 31 are refused by it (an error, false) before
// any is read. A null point array is no points. Any thread; no state.

#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
using Bindings::ReadStruct;
using Bindings::WriteStruct;

bool GeometryUtility_TestPlanesAABB(MonoArray* planes, const AABB* bounds)
{
    if (planes == nullptr)
    {
        Scripting::RaiseArgumentNullException("planes");
        return false;
    }
    const uintptr_t length = Scripting::GetArrayLength(planes);
    if (length > uintptr_t(kMaxMaskedPlaneCount))
        return GeometryUtility::TestPlanesAABB(nullptr, length > 0x7FFFFFFFu ? 0x7FFFFFFF : int(length),
                                               ReadStruct(bounds));
    dynamic_array<Plane> copied(kMemTempAlloc);
    Bindings::CopyArrayArgument(planes, copied);
    return GeometryUtility::TestPlanesAABB(copied.data(), int(copied.size()), ReadStruct(bounds));
}

void GeometryUtility_ExtractPlanes(MonoArray* planes, const Matrix4x4f* worldToClip)
{
    if (planes == nullptr)
    {
        Scripting::RaiseArgumentNullException("planes");
        return;
    }
    if (Scripting::GetArrayLength(planes) < 6)
    {
        Scripting::RaiseArgumentException("planes must hold at least 6 elements");
        return;
    }
    Plane extracted[6];
    ExtractProjectionPlanes(ReadStruct(worldToClip), extracted);
    std::memcpy(Scripting::GetArrayElementPtr(planes, 0, int(sizeof(Plane))), extracted, sizeof(extracted));
}

void GeometryUtility_CalculateBounds(MonoArray* positions, const Matrix4x4f* transform, AABB* out)
{
    dynamic_array<Vector3f> points(kMemTempAlloc);
    if (positions != nullptr)
        Bindings::CopyArrayArgument(positions, points);
    WriteStruct(GeometryUtility::CalculateBounds(points.data(), int(points.size()), ReadStruct(transform)), out);
}

const char* const kGeometryUtilityNames[] = {
    "OrvexEngine.GeometryUtility::INTERNAL_CALL_Internal_ExtractPlanes",
    "OrvexEngine.GeometryUtility::INTERNAL_CALL_TestPlanesAABB",
    "OrvexEngine.GeometryUtility::INTERNAL_CALL_Internal_CalculateBounds",
    nullptr,
};
const void* const kGeometryUtilityFunctions[] = {
    reinterpret_cast<const void*>(&GeometryUtility_ExtractPlanes),
    reinterpret_cast<const void*>(&GeometryUtility_TestPlanesAABB),
    reinterpret_cast<const void*>(&GeometryUtility_CalculateBounds),
    nullptr,
};
static_assert(sizeof(kGeometryUtilityNames) == sizeof(kGeometryUtilityFunctions), "one function per name");

void RegisterGeometryUtilityBindings()
{
    RegisterInternalCallTable(InternalCallTable{kGeometryUtilityNames, kGeometryUtilityFunctions});
}

const CoreInternalCallRegistration s_GeometryUtility(kCallsGraphics, RegisterGeometryUtilityBindings,
                                                     "GeometryUtility");
} // namespace
