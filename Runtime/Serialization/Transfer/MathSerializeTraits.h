#pragma once

// Serialized forms of the core vector and rotation types: "Vector2f" with the
// fields x, y, "Vector3f" with x, y, z, "Vector4f" and "Quaternionf" with
// x, y, z, w, each a "float".

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

template<>
struct SerializeTraits<Vector3f>
{
    typedef Vector3f value_type;
    static const char* GetTypeString() { return "Vector3f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template<>
struct SerializeTraits<Quaternionf>
{
    typedef Quaternionf value_type;
    static const char* GetTypeString() { return "Quaternionf"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<Vector2f>
{
    typedef Vector2f value_type;
    static const char* GetTypeString() { return "Vector2f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<Vector4f>
{
    typedef Vector4f value_type;
    static const char* GetTypeString() { return "Vector4f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};
