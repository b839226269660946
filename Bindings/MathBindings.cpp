// The internal calls of OrvexEngine.Vector3, Quaternion, Matrix4x4, Bounds
// and Mathf (one core group): the engine's math routines
// (Runtime/Core/Math) over values passed by address, and the few formulas
// computed here (quaternion lerp and axis-angle, the powers of two, the
// noise's mapping). NaN and infinite input follows IEEE arithmetic: no
// branch here loops or indexes on a value. Any thread; no state.

#include <cmath>
#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/InternalCallRegistration.h"

namespace
{
using Bindings::ReadStruct;
using Bindings::WriteStruct;

// Copies script structs in with ReadStruct, computes on locals and hands the result to WriteStruct
// last, so an output may share its address with an input. Most calls are thin wrappers that pick
// the math routine and fix its argument order; the quaternion lerp, axis-angle and power-of-two
// formulas are worked out in small helpers shared by several calls. Each script class has its own
// pair of tables matched by position, its own registering function and its own static registration
// object at the end.
float Clamp01(float t)
{
    // A NaN fails both comparisons and comes back as NaN; -0.5 gives 0 and 1.5 gives 1.
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// --- Vector3 ---

void Vector3_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* out)
{
    WriteStruct(SlerpVectorClamped(ReadStruct(a), ReadStruct(b), t), out);
}

// Differs from Vector3_Slerp in the routine it picks; t is passed on without a limit.
void Vector3_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* out)
{
    WriteStruct(SlerpVector(ReadStruct(a), ReadStruct(b), t), out);
}

// Both pointers are input and output. Both vectors are read before either is written, because the
// routine changes the two locals together through references.
void Vector3_OrthoNormalize2(Vector3f* a, Vector3f* b)
{
    Vector3f first = ReadStruct(a);
    Vector3f second = ReadStruct(b);
    OrthoNormalizeVectors(first, second);
    WriteStruct(first, a);
    WriteStruct(second, b);
}

void Vector3_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c)
{
    Vector3f first = ReadStruct(a);
    Vector3f second = ReadStruct(b);
    Vector3f third = ReadStruct(c);
    OrthoNormalizeVectors3(first, second, third);
    WriteStruct(first, a);
    WriteStruct(second, b);
    WriteStruct(third, c);
}

void Vector3_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadians, float maxLength,
                           Vector3f* out)
{
    WriteStruct(RotateTowardsVector(ReadStruct(current), ReadStruct(target), maxRadians, maxLength), out);
}

const char* const kVector3Names[] = {
    "OrvexEngine.Vector3::INTERNAL_CALL_Slerp",
    "OrvexEngine.Vector3::INTERNAL_CALL_SlerpUnclamped",
    "OrvexEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize2",
    "OrvexEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize3",
    "OrvexEngine.Vector3::INTERNAL_CALL_RotateTowards",
    nullptr,
};
// Two functions to a row, so the pairing with the names runs left to right and then down: the
// third name, Internal_OrthoNormalize2, belongs to the first entry of the second row.
const void* const kVector3Functions[] = {
    reinterpret_cast<const void*>(&Vector3_Slerp),           reinterpret_cast<const void*>(&Vector3_SlerpUnclamped),
    reinterpret_cast<const void*>(&Vector3_OrthoNormalize2), reinterpret_cast<const void*>(&Vector3_OrthoNormalize3),
    reinterpret_cast<const void*>(&Vector3_RotateTowards),   nullptr,
};
// Both tables hold pointers of one size, so equal byte sizes mean equal counts; the order is not
// checked.
static_assert(sizeof(kVector3Names) == sizeof(kVector3Functions), "one function per name");

// --- Quaternion ---

// Normalised by its four-component length; the identity below 1e-5.
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    // The test keeps a zero quaternion from being divided by 0. Otherwise (0, 0, 0, 2) has length
    // 2, is scaled by 0.5 and becomes (0, 0, 0, 1). A NaN length fails the test and carries
    // through into the result.
    return length < 1e-5f ? Quaternionf::Identity() : q * (1.0f / length);
}

// A straight mix of the four components, scaled back to unit length, so the turn does not run at
// an even angular speed as a slerp does. t is not limited here: callers that want 0 to 1 clamp it
// first. `b` is taken by value because it may be negated.
Quaternionf LerpTowards(const Quaternionf& a, Quaternionf b, float t)
{
    // q and -q are the same rotation, and a negative dot product means the mix would take the long
    // way round. With a = (0, 0, 0, 1) and b = (0, 0, 0, -1) the dot is -1, b turns into a, and
    // the result is a for finite t; without the flip, t = 0.5 would mix to all zeroes.
    if (Dot(a, b) < 0.0f)
        b = -b;
    // Divided by its length as it is, even 0.
    return Normalize(a + (b - a) * t);
}

void Quaternion_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* out)
{
    WriteStruct(FromToQuaternionSafe(ReadStruct(from), ReadStruct(to)), out);
}

void Quaternion_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    WriteStruct(SlerpClamped(ReadStruct(a), ReadStruct(b), t), out);
}

void Quaternion_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    WriteStruct(Slerp(ReadStruct(a), ReadStruct(b), t), out);
}

void Quaternion_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    // Clamped here because LerpTowards takes any t: 1.5 becomes 1 and ends at b, or at -b after a
    // flip, scaled to unit length.
    WriteStruct(LerpTowards(ReadStruct(a), ReadStruct(b), Clamp01(t)), out);
}

void Quaternion_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    // With t = 1.5 the mix goes half the difference past b before it is normalised.
    WriteStruct(LerpTowards(ReadStruct(a), ReadStruct(b), t), out);
}

void Quaternion_Inverse(const Quaternionf* q, Quaternionf* out)
{
    // The conjugate is the inverse of a unit quaternion only. Nothing is divided by the squared
    // length, so an input of length 2 comes back with length 2.
    WriteStruct(Conjugate(ReadStruct(q)), out);
}

void Quaternion_FromEulerRad(const Vector3f* euler, Quaternionf* out)
{
    // The rotation order is fixed here; Quaternion_ToEulerRad has to use the same one for angles
    // to survive a round trip.
    WriteStruct(EulerToQuaternion(ReadStruct(euler), kOrderScripting), out);
}

void Quaternion_ToEulerRad(const Quaternionf* q, Vector3f* out)
{
    WriteStruct(QuaternionToEulerScripting(ReadStruct(q)), out);
}

// The angle is 2 * acos(w) and the axis is (x, y, z) divided by the sine of the half angle. For
// (0, 0, 0.7071, 0.7071) the angle is 2 * 0.7854 = 1.5708, the divisor sqrt(1 - 0.5) = 0.7071, and
// the axis (0, 0, 1).
void Quaternion_ToAxisAngleRad(const Quaternionf* q, Vector3f* axisOut, float* angleOut)
{
    // Normalised first because acos takes -1 to 1 only; a w of 2 would give NaN for the angle.
    const Quaternionf n = NormalizedOrIdentity(ReadStruct(q));
    const float angle = 2.0f * std::acos(n.w);
    // The axis reported when there is no turn: the sine is then 0 and cannot be divided by.
    Vector3f axis(1.0f, 0.0f, 0.0f);
    // Written as a negated test so that a NaN angle enters the branch and gives a NaN axis, not
    // the plain x axis.
    if (!(std::fabs(angle) <= 1e-6f))
        axis = Vector3f(n.x, n.y, n.z) / std::sqrt(1.0f - n.w * n.w);
    WriteStruct(axis, axisOut);
    WriteStruct(angle, angleOut);
}

// The axis need not have unit length, since the sine is divided by its length. For (0, 2, 0) and
// pi radians the factor is 1 / 2, which gives (0, 1, 0) with a w of about 0.
Quaternionf AxisAngleQuaternion(const Vector3f& axis, float radians)
{
    const float length = Magnitude(axis);
    // The negated test sends a NaN length the same way as a zero or very short axis: to the
    // identity, whatever the angle.
    if (!(length > 1e-6f))
        return Quaternionf::Identity();
    const Vector3f scaled = axis * (std::sin(radians * 0.5f) / length);
    return Quaternionf(scaled.x, scaled.y, scaled.z, std::cos(radians * 0.5f));
}

void Quaternion_AngleAxis(float degrees, const Vector3f* axis, Quaternionf* out)
{
    const float kTwoPi = 6.2831855f;
    // Degrees become radians as a fraction of a full turn: 90 / 360 * 6.2831855 = 1.5708.
    WriteStruct(AxisAngleQuaternion(ReadStruct(axis), degrees / 360.0f * kTwoPi), out);
}

// Takes radians with no conversion, and the axis first, the reverse of Quaternion_AngleAxis.
void Quaternion_AxisAngle(const Vector3f* axis, float radians, Quaternionf* out)
{
    WriteStruct(AxisAngleQuaternion(ReadStruct(axis), radians), out);
}

void Quaternion_LookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* out)
{
    // Starts as the identity so that a defined value is there to write whichever way the routine
    // ends. A failure is logged and the call still writes its result.
    Quaternionf result = Quaternionf::Identity();
    if (!LookRotationWithFallback(ReadStruct(forward), ReadStruct(upwards), result))
        ORVEX_LOG("Look rotation viewing vector is zero");
    WriteStruct(result, out);
}

const char* const kQuaternionNames[] = {
    "OrvexEngine.Quaternion::INTERNAL_CALL_FromToRotation",
    "OrvexEngine.Quaternion::INTERNAL_CALL_Slerp",
    "OrvexEngine.Quaternion::INTERNAL_CALL_SlerpUnclamped",
    "OrvexEngine.Quaternion::INTERNAL_CALL_Lerp",
    "OrvexEngine.Quaternion::INTERNAL_CALL_LerpUnclamped",
    "OrvexEngine.Quaternion::INTERNAL_CALL_Inverse",
    "OrvexEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
    "OrvexEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
    "OrvexEngine.Quaternion::INTERNAL_CALL_Internal_ToAxisAngleRad",
    "OrvexEngine.Quaternion::INTERNAL_CALL_AngleAxis",
    "OrvexEngine.Quaternion::INTERNAL_CALL_AxisAngle",
    "OrvexEngine.Quaternion::INTERNAL_CALL_LookRotation",
    nullptr,
};
// The script names carry an "Internal_" that these function names drop in three places, so match
// entries by position and not by spelling.
const void* const kQuaternionFunctions[] = {
    reinterpret_cast<const void*>(&Quaternion_FromToRotation),
    reinterpret_cast<const void*>(&Quaternion_Slerp),
    reinterpret_cast<const void*>(&Quaternion_SlerpUnclamped),
    reinterpret_cast<const void*>(&Quaternion_Lerp),
    reinterpret_cast<const void*>(&Quaternion_LerpUnclamped),
    reinterpret_cast<const void*>(&Quaternion_Inverse),
    reinterpret_cast<const void*>(&Quaternion_FromEulerRad),
    reinterpret_cast<const void*>(&Quaternion_ToEulerRad),
    reinterpret_cast<const void*>(&Quaternion_ToAxisAngleRad),
    reinterpret_cast<const void*>(&Quaternion_AngleAxis),
    reinterpret_cast<const void*>(&Quaternion_AxisAngle),
    reinterpret_cast<const void*>(&Quaternion_LookRotation),
    nullptr,
};
static_assert(sizeof(kQuaternionNames) == sizeof(kQuaternionFunctions), "one function per name");

// --- Matrix4x4 ---

void Matrix4x4_Inverse(const Matrix4x4f* m, Matrix4x4f* out)
{
    Matrix4x4f result;
    // The success flag is dropped here; Matrix4x4_Invert is the call that returns it.
    InvertMatrix4x4Full(ReadStruct(m), result);
    WriteStruct(result, out);
}

bool Matrix4x4_Invert(const Matrix4x4f* m, Matrix4x4f* out)
{
    Matrix4x4f result;
    // The flag is kept in a local so the matrix can be written out before returning; it is written
    // for a false result too.
    const bool invertible = InvertMatrix4x4Full(ReadStruct(m), result);
    WriteStruct(result, out);
    return invertible;
}

void Matrix4x4_Transpose(const Matrix4x4f* m, Matrix4x4f* out)
{
    Matrix4x4f result = ReadStruct(m);
    WriteStruct(result.Transpose(), out);
}

bool Matrix4x4_IsIdentity(const Matrix4x4f* m)
{
    // The tolerance lets a matrix with small rounding differences still count as the identity.
    return ReadStruct(m).IsIdentity(1e-5f);
}

float Matrix4x4_Determinant(const Matrix4x4f* m)
{
    return ReadStruct(m).GetDeterminant();
}

void Matrix4x4_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* out)
{
    Matrix4x4f result;
    WriteStruct(result.SetTRS(ReadStruct(position), ReadStruct(rotation), ReadStruct(scale)), out);
}

void Matrix4x4_Ortho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* out)
{
    Matrix4x4f result;
    WriteStruct(result.SetOrtho(left, right, bottom, top, zNear, zFar), out);
}

// SetPerspective leaves (3,3) at 0, as the clip convention wants.
void Matrix4x4_Perspective(float fov, float aspect, float zNear, float zFar, Matrix4x4f* out)
{
    Matrix4x4f result;
    WriteStruct(result.SetPerspective(fov, aspect, zNear, zFar), out);
}

// Builds the placement of an observer at `from` turned towards `to`, not the inverse a view
// transform would need. With from (1, 2, 3) and to (1, 2, 8) the viewing direction is (0, 0, 5)
// and the translation (1, 2, 3).
void Matrix4x4_LookAt(const Vector3f* from, const Vector3f* to, const Vector3f* up, Matrix4x4f* out)
{
    const Vector3f position = ReadStruct(from);
    Matrix3x3f rotation;
    LookRotationToMatrix(ReadStruct(to) - position, ReadStruct(up), rotation);
    Matrix4x4f result(rotation);
    // Elements 12 to 14 are the top of the fourth column in column-major storage, where the
    // translation lives. They are set after the constructor has placed the rotation.
    result.m_Data[12] = position.x;
    result.m_Data[13] = position.y;
    result.m_Data[14] = position.z;
    WriteStruct(result, out);
}

const char* const kMatrixNames[] = {
    "OrvexEngine.Matrix4x4::INTERNAL_CALL_Inverse",     "OrvexEngine.Matrix4x4::INTERNAL_CALL_Invert",
    "OrvexEngine.Matrix4x4::INTERNAL_CALL_Transpose",   "OrvexEngine.Matrix4x4::get_isIdentity",
    "OrvexEngine.Matrix4x4::INTERNAL_CALL_Determinant", "OrvexEngine.Matrix4x4::INTERNAL_CALL_TRS",
    "OrvexEngine.Matrix4x4::INTERNAL_CALL_Ortho",       "OrvexEngine.Matrix4x4::INTERNAL_CALL_Perspective",
    "OrvexEngine.Matrix4x4::INTERNAL_CALL_LookAt",      nullptr,
};
const void* const kMatrixFunctions[] = {
    reinterpret_cast<const void*>(&Matrix4x4_Inverse),     reinterpret_cast<const void*>(&Matrix4x4_Invert),
    reinterpret_cast<const void*>(&Matrix4x4_Transpose),   reinterpret_cast<const void*>(&Matrix4x4_IsIdentity),
    reinterpret_cast<const void*>(&Matrix4x4_Determinant), reinterpret_cast<const void*>(&Matrix4x4_TRS),
    reinterpret_cast<const void*>(&Matrix4x4_Ortho),       reinterpret_cast<const void*>(&Matrix4x4_Perspective),
    reinterpret_cast<const void*>(&Matrix4x4_LookAt),      nullptr,
};
static_assert(sizeof(kMatrixNames) == sizeof(kMatrixFunctions), "one function per name");

// --- Bounds ---

bool Bounds_Contains(const AABB* bounds, const Vector3f* point)
{
    return ReadStruct(bounds).Contains(ReadStruct(point));
}

float Bounds_SqrDistance(const AABB* bounds, const Vector3f* point)
{
    // The routine takes the point first and the box second, the reverse of this call's own
    // parameters.
    return CalculateSqrDistance(ReadStruct(point), ReadStruct(bounds));
}

// The ray comes first and the box second, unlike the other Bounds calls, which start with the box.
bool Bounds_IntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    float entry = 0.0f;
    const bool hit = ReadStruct(bounds).IntersectRay(ReadStruct(ray), entry);
    // Written on a miss as well, so `distance` means something only when the call returns true;
    // the 0 above gives it a defined start.
    WriteStruct(entry, distance);
    return hit;
}

void Bounds_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* out)
{
    Vector3f closest;
    // The routine needs a place for the squared distance, which is dropped here; scripts get it
    // from Bounds_SqrDistance.
    float sqrDistance = 0.0f;
    CalculateClosestPoint(ReadStruct(point), ReadStruct(bounds), closest, sqrDistance);
    WriteStruct(closest, out);
}

const char* const kBoundsNames[] = {
    "OrvexEngine.Bounds::INTERNAL_CALL_Internal_Contains",
    "OrvexEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance",
    "OrvexEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay",
    "OrvexEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint",
    nullptr,
};
const void* const kBoundsFunctions[] = {
    reinterpret_cast<const void*>(&Bounds_Contains),
    reinterpret_cast<const void*>(&Bounds_SqrDistance),
    reinterpret_cast<const void*>(&Bounds_IntersectRay),
    reinterpret_cast<const void*>(&Bounds_GetClosestPoint),
    nullptr,
};
static_assert(sizeof(kBoundsNames) == sizeof(kBoundsFunctions), "one function per name");

// --- Mathf ---

// The smallest power of two not below the value (unsigned); 0 for 0.
uint32_t NextPowerOfTwoUnsigned(uint32_t value)
{
    // Taking 1 off first keeps an exact power where it is: 8 becomes 7, fills to 7 and returns to
    // 8, while 5 becomes 4, fills to 7 and gives 8. For 0 the subtraction wraps to all ones and
    // the final addition wraps back to 0.
    uint32_t v = value - 1u;
    // Copies the highest set bit into every lower one. Each shift doubles the run of ones, 2, 4,
    // 8, 16 and then 32 bits, so the five steps cover the whole value.
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1u;
}

int32_t Mathf_NextPowerOfTwo(int32_t value)
{
    // The work is unsigned, so signed extremes show after the cast: a value above 1073741824 gives
    // -2147483648, and -5, a large unsigned number, wraps to 0.
    return int32_t(NextPowerOfTwoUnsigned(uint32_t(value)));
}

// Midway goes up.
int32_t Mathf_ClosestPowerOfTwo(int32_t value)
{
    const uint32_t v = uint32_t(value);
    // For 5 the neighbours are 8 and 4, the distances 1 and 3, and 4 wins; for 6 both distances
    // are 2 and the strict comparison picks 8. An exact power is its own `next` at distance 0 and
    // is returned unchanged.
    const uint32_t next = NextPowerOfTwoUnsigned(v);
    const uint32_t previous = next >> 1;
    return int32_t(v - previous < next - v ? previous : next);
}

// 0 counts as a power of two.
bool Mathf_IsPowerOfTwo(int32_t value)
{
    // Unsigned, so that taking 1 off the lowest int32_t does not overflow; with its single bit
    // set, that value counts as a power of two.
    const uint32_t v = uint32_t(value);
    // Subtracting 1 clears the lowest set bit and sets those below it, so nothing is shared when
    // there was one bit: 8 & 7 is 0, but 12 & 11 is 8.
    return (v & (v - 1u)) == 0;
}

float Mathf_GammaToLinearSpace(float value)
{
    return GammaToLinearSpace(value);
}

float Mathf_LinearToGammaSpace(float value)
{
    return LinearToGammaSpace(value);
}

void Mathf_CorrelatedColorTemperatureToRGB(float kelvin, ColorRGBAf* out)
{
    WriteStruct(ColorTemperatureToRGB(kelvin), out);
}

float Mathf_PerlinNoise(float x, float y)
{
    return PerlinNoiseNormalized(x, y);
}

// The argument is the bit pattern of a half and not a number to convert: 0x3C00 stands for 1.0.
float Mathf_HalfToFloat(uint16_t value)
{
    return HalfToFloatValue(value);
}

// The truncating conversion of the texture writers (the mantissa is cut).
uint16_t Mathf_FloatToHalf(float value)
{
    // Cutting never rounds up: 1.0009 becomes 1.0, although the next half, about 1.00098, is
    // nearer.
    return FloatToHalfTruncating(value);
}

// The one INTERNAL_CALL_ name here belongs to the function that gives back a struct through a
// pointer; the others return plain values.
const char* const kMathfNames[] = {
    "OrvexEngine.Mathf::NextPowerOfTwo",
    "OrvexEngine.Mathf::ClosestPowerOfTwo",
    "OrvexEngine.Mathf::IsPowerOfTwo",
    "OrvexEngine.Mathf::GammaToLinearSpace",
    "OrvexEngine.Mathf::LinearToGammaSpace",
    "OrvexEngine.Mathf::INTERNAL_CALL_CorrelatedColorTemperatureToRGB",
    "OrvexEngine.Mathf::PerlinNoise",
    "OrvexEngine.Mathf::HalfToFloat",
    "OrvexEngine.Mathf::FloatToHalf",
    nullptr,
};
const void* const kMathfFunctions[] = {
    reinterpret_cast<const void*>(&Mathf_NextPowerOfTwo),
    reinterpret_cast<const void*>(&Mathf_ClosestPowerOfTwo),
    reinterpret_cast<const void*>(&Mathf_IsPowerOfTwo),
    reinterpret_cast<const void*>(&Mathf_GammaToLinearSpace),
    reinterpret_cast<const void*>(&Mathf_LinearToGammaSpace),
    reinterpret_cast<const void*>(&Mathf_CorrelatedColorTemperatureToRGB),
    reinterpret_cast<const void*>(&Mathf_PerlinNoise),
    reinterpret_cast<const void*>(&Mathf_HalfToFloat),
    reinterpret_cast<const void*>(&Mathf_FloatToHalf),
    nullptr,
};
static_assert(sizeof(kMathfNames) == sizeof(kMathfFunctions), "one function per name");

void RegisterVector3Bindings()
{
    RegisterInternalCallTable(InternalCallTable{kVector3Names, kVector3Functions});
}

void RegisterQuaternionBindings()
{
    RegisterInternalCallTable(InternalCallTable{kQuaternionNames, kQuaternionFunctions});
}

void RegisterMatrix4x4Bindings()
{
    RegisterInternalCallTable(InternalCallTable{kMatrixNames, kMatrixFunctions});
}

void RegisterBoundsBindings()
{
    RegisterInternalCallTable(InternalCallTable{kBoundsNames, kBoundsFunctions});
}

void RegisterMathfBindings()
{
    RegisterInternalCallTable(InternalCallTable{kMathfNames, kMathfFunctions});
}

// The five objects share the kCallsMath group, and each passes its own function and label; a new
// class in this group needs its tables, a registering function and an object like these.
const CoreInternalCallRegistration s_Vector3(kCallsMath, RegisterVector3Bindings, "Vector3");
const CoreInternalCallRegistration s_Quaternion(kCallsMath, RegisterQuaternionBindings, "Quaternion");
const CoreInternalCallRegistration s_Matrix4x4(kCallsMath, RegisterMatrix4x4Bindings, "Matrix4x4");
const CoreInternalCallRegistration s_Bounds(kCallsMath, RegisterBoundsBindings, "Bounds");
const CoreInternalCallRegistration s_Mathf(kCallsMath, RegisterMathfBindings, "Mathf");
} // namespace
