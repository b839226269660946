#pragma once

// The vector types of the animation runtime's records: float3 (three floats
// in a four-float slot, the fourth never stored), float4, and xform
// (translation, rotation quaternion x y z w, scale), each with its stored
// form ("float3": x y z; "float4": x y z w; "xform": t q s).
//
// Threading: plain values.

#include "Runtime/Serialization/Transfer/TransferForward.h"

namespace math
{
struct alignas(16) float3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float unused = 0.0f;

    float3() = default;
    float3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    bool operator==(const float3& other) const { return x == other.x && y == other.y && z == other.z; }

    static const char* GetTypeString() { return "float3"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    float4() = default;
    float4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    bool operator==(const float4& other) const { return x == other.x && y == other.y && z == other.z && w == other.w; }

    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

// The identity by default: no translation, no rotation, unit scale.
struct alignas(16) xform
{
    float3 t;
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float3 s{1.0f, 1.0f, 1.0f};

    bool operator==(const xform& other) const { return t == other.t && q == other.q && s == other.s; }

    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};
} // namespace math
