#pragma once

// Serialized forms of the core curve and gradient. "AnimationCurve":
// "m_Curve" (a "vector" of "Keyframe": "time", "value", "inSlope",
// "outSlope" floats), "m_PreInfinity", "m_PostInfinity", "m_RotationOrder"
// ("int" each); reading invalidates the evaluation caches. "Gradient":
// "key0".."key7" ("ColorRGBA"), "ctime0".."ctime7" and "atime0".."atime7"
// ("UInt16"), "m_Mode" ("int"), "m_NumColorKeys" and "m_NumAlphaKeys"
// ("UInt8", padded to 4 after the pair); stored key counts above eight are
// clamped.

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

template<>
struct SerializeTraits<Keyframe> : SerializeTraitsValueRecord<Keyframe>
{
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    static void Transfer(Keyframe& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.inSlope, "inSlope");
        transfer.Transfer(data.outSlope, "outSlope");
    }
};

template<class T>
struct SerializeTraits<KeyframeArray<T>> : SerializeTraitsContainer<KeyframeArray<T>, T>
{
    static const char* GetTypeString() { return "vector"; }
    static void ResizeForRead(KeyframeArray<T>& data, uint32_t count, MemoryLabel)
    {
        data.clear();
        data.resize(count);
    }
    template<class TransferFunction>
    static void Transfer(KeyframeArray<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
    }
};

template<>
struct SerializeTraits<AnimationCurve>
{
    typedef AnimationCurve value_type;
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(AnimationCurve& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Curve, "m_Curve");
        transfer.Transfer(data.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(data.m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(data.m_RotationOrder, "m_RotationOrder");
        if constexpr (TransferFunction::IsReading())
            data.InvalidateCache();
    }
};

template<>
struct SerializeTraits<Gradient>
{
    typedef Gradient value_type;
    static const char* GetTypeString() { return "Gradient"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(Gradient& data, TransferFunction& transfer)
    {
        static const char* const kKeyNames[kGradientMaxKeys] = {"key0", "key1", "key2", "key3",
                                                                "key4", "key5", "key6", "key7"};
        static const char* const kColorTimeNames[kGradientMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                                      "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimeNames[kGradientMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                                      "atime4", "atime5", "atime6", "atime7"};
        for (int i = 0; i < kGradientMaxKeys; ++i)
            transfer.Transfer(data.m_Keys[i], kKeyNames[i]);
        for (int i = 0; i < kGradientMaxKeys; ++i)
            transfer.Transfer(data.m_ColorTimes[i], kColorTimeNames[i]);
        for (int i = 0; i < kGradientMaxKeys; ++i)
            transfer.Transfer(data.m_AlphaTimes[i], kAlphaTimeNames[i]);
        transfer.Transfer(data.m_Mode, "m_Mode");
        transfer.Transfer(data.m_NumColorKeys, "m_NumColorKeys");
        transfer.Transfer(data.m_NumAlphaKeys, "m_NumAlphaKeys");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            if (data.m_NumColorKeys > kGradientMaxKeys)
                data.m_NumColorKeys = kGradientMaxKeys;
            if (data.m_NumAlphaKeys > kGradientMaxKeys)
                data.m_NumAlphaKeys = kGradientMaxKeys;
        }
    }
};
