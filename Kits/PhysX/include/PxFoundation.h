#pragma once

// The physics kit's foundation: its math types (vectors, quaternions, poses,
// bounds), the allocator and error callbacks the engine installs, and the
// foundation object that holds them. Every allocation of the kit (its own
// objects and the rigid-body library's) goes through the installed
// allocator; every refused call is reported through the installed error
// callback with a code and a text.
//
// Threading: the foundation is created and released on one thread; the
// callbacks are called from any thread the kit runs on (the caller's and the
// dispatcher's workers), so they must be thread-safe.
// Ownership: the engine owns its callbacks, which must outlive the foundation;
// the foundation is released by `release`, after every other kit object.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orvexpx
{
using PxU8 = uint8_t;
using PxI16 = int16_t;
using PxU16 = uint16_t;
using PxU32 = uint32_t;
using PxI32 = int32_t;
using PxReal = float;

// The kit version the engine asks for (3.3.3).
constexpr PxU32 PX_PHYSICS_VERSION = 0x03030300;

struct PxVec3
{
    float x = 0, y = 0, z = 0;
    constexpr PxVec3() = default;
    constexpr PxVec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    explicit constexpr PxVec3(float a) : x(a), y(a), z(a) {}
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    PxVec3 operator+(const PxVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    PxVec3 operator-(const PxVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    PxVec3 operator-() const { return {-x, -y, -z}; }
    PxVec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    PxVec3& operator+=(const PxVec3& v) { return *this = *this + v; }
    PxVec3& operator-=(const PxVec3& v) { return *this = *this - v; }
    PxVec3& operator*=(float s) { return *this = *this * s; }
    bool operator==(const PxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const PxVec3& v) const { return !(*this == v); }
    float dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    PxVec3 cross(const PxVec3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    float magnitudeSquared() const { return dot(*this); }
    float magnitude() const { return std::sqrt(magnitudeSquared()); }
    PxVec3 multiply(const PxVec3& v) const { return {x * v.x, y * v.y, z * v.z}; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

struct PxQuat
{
    float x = 0, y = 0, z = 0, w = 1;
    constexpr PxQuat() = default;
    constexpr PxQuat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    // Rotation of `angle` radians about the unit axis.
    PxQuat(float angle, const PxVec3& axis)
    {
        float s = std::sin(angle * 0.5f);
        x = axis.x * s, y = axis.y * s, z = axis.z * s, w = std::cos(angle * 0.5f);
    }
    float magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
    // Finite and of unit length within 1e-3.
    bool isSane() const { return isFinite() && std::fabs(magnitudeSquared() - 1) < 1e-3f; }
    PxQuat getConjugate() const { return {-x, -y, -z, w}; }
    PxQuat getNormalized() const
    {
        float s = 1 / std::sqrt(magnitudeSquared());
        return {x * s, y * s, z * s, w * s};
    }
    PxQuat operator*(const PxQuat& q) const
    {
        return {w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    PxVec3 rotate(const PxVec3& v) const
    {
        PxVec3 u(x, y, z);
        PxVec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
    bool operator==(const PxQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
};

// A rigid pose: rotation q, then translation p.
struct PxTransform
{
    PxQuat q;
    PxVec3 p;
    constexpr PxTransform() = default;
    explicit constexpr PxTransform(const PxVec3& position) : p(position) {}
    explicit constexpr PxTransform(const PxQuat& rotation) : q(rotation) {}
    constexpr PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
    PxTransform operator*(const PxTransform& t) const { return {q.rotate(t.p) + p, q * t.q}; }
    PxTransform getInverse() const { return {q.rotateInv(-p), q.getConjugate()}; }
    PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    PxVec3 transformInv(const PxVec3& v) const { return q.rotateInv(v - p); }
    bool isFinite() const { return q.isFinite() && p.isFinite(); }
    // Finite with a unit rotation: the poses the kit takes.
    bool isValid() const { return p.isFinite() && q.isSane(); }
    bool operator==(const PxTransform& t) const { return q == t.q && p == t.p; }
};

struct PxBounds3
{
    PxVec3 minimum, maximum;
    PxVec3 getCenter() const { return (minimum + maximum) * 0.5f; }
    PxVec3 getExtents() const { return (maximum - minimum) * 0.5f; }
};

// Error codes of the error callback.
struct PxErrorCode
{
    enum Enum : PxU32
    {
        eNO_ERROR = 0,
        eDEBUG_INFO = 1,
        eDEBUG_WARNING = 2,
        eINVALID_PARAMETER = 4,
        eINVALID_OPERATION = 8,
        eOUT_OF_MEMORY = 16,
        eINTERNAL_ERROR = 32,
        eABORT = 64,
        ePERF_WARNING = 128,
        eMASK_ALL = 0xFFFFFFFF,
    };
};

// Every allocation of the kit. `allocate` returns 16-byte aligned memory or
// null; `typeName`, `filename` and `line` only describe the caller.
class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PxFoundation
{
public:
    // Codes whose reports reach the error callback (default: all).
    void setErrorLevel(PxU32 mask);
    PxU32 getErrorLevel() const;
    PxAllocatorCallback& getAllocatorCallback() const { return *mAllocator; }
    PxErrorCallback& getErrorCallback() const { return *mErrors; }
    // Ends the foundation; every other kit object must be released first.
    void release();

private:
    friend PxFoundation* PxCreateFoundation(PxU32, PxAllocatorCallback&, PxErrorCallback&);
    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors) : mAllocator(&allocator), mErrors(&errors) {}
    PxAllocatorCallback* mAllocator;
    PxErrorCallback* mErrors;
    PxU32 mErrorLevel = PxErrorCode::eMASK_ALL;
};

// The one foundation of the process; null (with an error report) for another
// version or while one exists. From here on the rigid-body library allocates
// through `allocator` too, until the foundation is released.
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
// The live foundation, or null.
PxFoundation* PxGetFoundation();

} // namespace orvexpx
