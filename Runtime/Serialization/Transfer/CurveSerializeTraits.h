#pragma once

// Serialized forms of the core curves and gradient. "Keyframe" (version 2:
// "time", "value", "inSlope", "outSlope", floats, vectors or quaternions as
// the curve's value); "AnimationCurve" (float, vector and rotation curves;
// version 2: "m_Curve", a "vector" of Keyframe over the curve's KeyframeArray,
// "m_PreInfinity", "m_PostInfinity", "m_RotationOrder" ("int" each), meta
// 0x1 on all four; reading invalidates the evaluation caches); "Gradient"
// (version 2: "key0".."key7" ("ColorRGBA"), "ctime0".."ctime7" and
// "atime0".."atime7" ("UInt16"), "m_Mode" ("int"), "m_NumColorKeys" and
// "m_NumAlphaKeys" ("UInt8", padded to 4 after the pair), meta 0x1 on each;
// a version-1 read takes byte keys; stored key counts above eight are
// clamped and counts below two repaired).

#include <cstring>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/KeyframeArray.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

template<class T>
struct SerializeTraitsCompound
{
    typedef T value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr bool kIsContainer = false;
};

// Float, vector and rotation keys and curves share one stored form; the
// value is a "float", "Vector3f" or "Quaternionf".
template<class T>
struct SerializeTraits<KeyframeTpl<T>> : SerializeTraitsValueRecord<KeyframeTpl<T>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    static void Transfer(KeyframeTpl<T>& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.inSlope, "inSlope");
        transfer.Transfer(data.outSlope, "outSlope");
    }
};

// Keys of a curve; elements a read adds are zero-filled, the others kept.
template<class T>
struct SerializeTraits<KeyframeArray<T>> : SerializeTraitsContainer<KeyframeArray<T>, T>
{
    static const char* GetTypeString() { return "vector"; }
    static void ResizeForRead(KeyframeArray<T>& data, uint32_t count, MemoryLabel)
    {
        const size_t old = data.size();
        data.resize(count);
        if (count > old)
            std::memset(static_cast<void*>(data.data() + old), 0, sizeof(T) * (count - old));
    }
    template<class TransferFunction>
    static void Transfer(KeyframeArray<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
    }
};

template<class T>
struct SerializeTraits<AnimationCurveTpl<T>> : SerializeTraitsCompound<AnimationCurveTpl<T>>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    static void Transfer(AnimationCurveTpl<T>& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.m_Curve, "m_Curve", kMetaHideInEditor);
        transfer.Transfer(data.m_PreInfinity, "m_PreInfinity", kMetaHideInEditor);
        transfer.Transfer(data.m_PostInfinity, "m_PostInfinity", kMetaHideInEditor);
        transfer.Transfer(data.m_RotationOrder, "m_RotationOrder", kMetaHideInEditor);
        if constexpr (TransferFunction::IsReading())
            data.InvalidateCache();
    }
};

// A version-1 gradient key: a packed 32-bit colour ("ColorRGBA" with one
// "unsigned int" "rgba", r in the low byte), each channel byte / 255.
struct GradientByteKey
{
    uint32_t rgba = 0;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
    uint8_t Byte(int channel) const { return uint8_t(rgba >> (8 * channel)); }
};

// Version 2 keeps float keys; a read of version 1 takes byte keys. Every
// read clamps the key counts to 8 (evaluation reads only that many keys)
// and repairs counts below 2 with SetConstantColor and SetConstantAlpha.
template<>
struct SerializeTraits<Gradient> : SerializeTraitsCompound<Gradient>
{
    static const char* GetTypeString() { return "Gradient"; }
    static uint8_t ToByte(float channel)
    {
        return channel > 0.0f ? (channel < 1.0f ? uint8_t(channel * 255.0f + 0.5f) : 255) : 0;
    }
    template<class TransferFunction>
    static void Transfer(Gradient& data, TransferFunction& transfer)
    {
        static const char* const kKeys[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimes[8] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                   "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimes[8] = {"atime0", "atime1", "atime2", "atime3",
                                                   "atime4", "atime5", "atime6", "atime7"};
        transfer.SetVersion(2);
        bool byteKeys = false;
        if constexpr (TransferFunction::IsReading())
            byteKeys = transfer.IsOldVersion(1);
        for (int i = 0; i < kGradientMaxKeys; ++i)
        {
            if (!byteKeys)
            {
                transfer.Transfer(data.m_Keys[i], kKeys[i], kMetaHideInEditor);
                continue;
            }
            // Absent channels keep the key's previous colour.
            ColorRGBAf& key = data.m_Keys[i];
            GradientByteKey bytes;
            bytes.rgba = uint32_t(ToByte(key.r)) | (uint32_t(ToByte(key.g)) << 8) | (uint32_t(ToByte(key.b)) << 16) |
                         (uint32_t(ToByte(key.a)) << 24);
            transfer.Transfer(bytes, kKeys[i], kMetaHideInEditor);
            if (transfer.DidReadLastField())
                key = ColorRGBAf(float(bytes.Byte(0) / 255.0), float(bytes.Byte(1) / 255.0),
                                 float(bytes.Byte(2) / 255.0), float(bytes.Byte(3) / 255.0));
        }
        for (int i = 0; i < kGradientMaxKeys; ++i)
            transfer.Transfer(data.m_ColorTimes[i], kColorTimes[i], kMetaHideInEditor);
        for (int i = 0; i < kGradientMaxKeys; ++i)
            transfer.Transfer(data.m_AlphaTimes[i], kAlphaTimes[i], kMetaHideInEditor);
        transfer.Transfer(data.m_Mode, "m_Mode", kMetaHideInEditor);
        transfer.Transfer(data.m_NumColorKeys, "m_NumColorKeys", kMetaHideInEditor);
        transfer.Transfer(data.m_NumAlphaKeys, "m_NumAlphaKeys", kMetaHideInEditor);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            if (data.m_NumColorKeys > kGradientMaxKeys)
                data.m_NumColorKeys = kGradientMaxKeys;
            if (data.m_NumAlphaKeys > kGradientMaxKeys)
                data.m_NumAlphaKeys = kGradientMaxKeys;
            data.SetConstantColor();
            data.SetConstantAlpha();
        }
    }
};
