/*
 * Gives the stream kinds a way to name and walk the math types without those types needing
 * serialization members of their own. A stream calls the static Transfer of the matching
 * specialisation, which passes each member back to the stream under its field name until plain
 * floats are reached; a box takes one extra step through Vector3f. Data comes in by non-const
 * reference, so the same walk can serve a stream that fills the value and one that only looks at
 * it.
 */
#pragma once

// Serialized forms of the core vector and rotation types: "Vector2f" with the
// fields x, y, "Vector3f" with x, y, z, "Vector4f" and "Quaternionf" with
// x, y, z, w, each a "float"; "AABB" with the "Vector3f" fields "m_Center"
// and "m_Extent"; "Matrix4x4f" with the sixteen "float" fields "e00" ...
// "e33" row by row (the memory is column-major, so a matrix does not move as
// one block).

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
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
    // An array of these may move as raw bytes, so the memory must be exactly x, y, z as three
    // consecutive floats (12 bytes an element), in the order Transfer visits them. Reordering or
    // padding the struct would make the two paths disagree.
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
    // Holds while w is the last of four consecutive floats; a layout with w first would need false
    // here.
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

template<>
struct SerializeTraits<AABB>
{
    typedef AABB value_type;
    static const char* GetTypeString() { return "AABB"; }
    static constexpr bool kIsBasicType = false;
    // Depends on Vector3f staying unpadded as well: the block form is six floats, centre first, 24
    // bytes.
    static constexpr bool kIsBlockCopyable = true;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};

template<>
struct SerializeTraits<Matrix4x4f>
{
    typedef Matrix4x4f value_type;
    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        for (int field = 0; field < 16; ++field)
        {
            // The counter runs in stored order, while m_Data is indexed in memory order. Field 1
            // is e01, row 0 and column 1, which column-major storage keeps at index 4.
            const int element = GetMatrixElementOfField(field);
            // The name is looked up by memory index, not by the counter, so value and name stay
            // paired.
            transfer.Transfer(data.m_Data[element], GetMatrixFieldName(element));
        }
    }
};
