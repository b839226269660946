#pragma once

// The JSON streams take a type's form from JsonFormTraits<T>: the type's
// SerializeTraits, except where JSON names the members differently from the
// binary kinds:
//   ColorRGBA32  "ColorRGBA" with the four "UInt8" members "r", "g", "b", "a"
//                (the binary form is one packed word);
//   Rectf        "Rectf" with "serializedVersion" 2 first.
// The composite value types (AABB, Matrix4x4f, Keyframe, AnimationCurve,
// Gradient) have one form for every kind (MathSerializeTraits.h, CurveSerializeTraits.h).
//
// Only what JSON reaches instantiates the JSON kinds: the value types here,
// the script-object field commands, and callers that build their own
// payloads. Engine classes keep their six binary kinds
// (IMPLEMENT_OBJECT_SERIALIZE) and are never converted to JSON.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

template<class T>
struct JsonFormTraits : SerializeTraits<T>
{
};

template<>
struct JsonFormTraits<ColorRGBA32> : SerializeTraitsCompound<ColorRGBA32>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

template<>
struct JsonFormTraits<Rectf> : SerializeTraits<Rectf>
{
    template<class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        SerializeTraits<Rectf>::Transfer(data, transfer);
    }
};
