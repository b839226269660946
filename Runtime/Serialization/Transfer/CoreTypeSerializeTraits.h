#pragma once

// Serialized forms of the core value types that settings objects carry:
// "GUID" (four "unsigned int" fields "data[0]".."data[3]"), "Hash128"
// (sixteen "UInt8" fields "bytes[0]".."bytes[15]"), "ColorRGBA" for
// ColorRGBAf ("r", "g", "b", "a" floats) and for ColorRGBA32 (version 2,
// one packed "unsigned int" "rgba") and "Rectf" ("x", "y", "width",
// "height" floats). Each moves as one block: its memory layout is the stored
// one.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

template<class T>
struct SerializeTraitsValueRecord
{
    typedef T value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr bool kIsContainer = false;
};

template<>
struct SerializeTraits<GUID> : SerializeTraitsValueRecord<GUID>
{
    static const char* GetTypeString() { return "GUID"; }
    template<class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.data[0], "data[0]");
        transfer.Transfer(data.data[1], "data[1]");
        transfer.Transfer(data.data[2], "data[2]");
        transfer.Transfer(data.data[3], "data[3]");
    }
};

template<>
struct SerializeTraits<Hash128> : SerializeTraitsValueRecord<Hash128>
{
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {
            "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
            "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.hashData.bytes[i], kNames[i]);
    }
};

template<>
struct SerializeTraits<ColorRGBAf> : SerializeTraitsValueRecord<ColorRGBAf>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

// The packed form (node version 2): one "unsigned int" "rgba", r in the low
// byte.
template<>
struct SerializeTraits<ColorRGBA32> : SerializeTraitsValueRecord<ColorRGBA32>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = data.GetPacked();
        transfer.Transfer(rgba, "rgba");
        data = ColorRGBA32(uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24));
    }
};

template<>
struct SerializeTraits<Rectf> : SerializeTraitsValueRecord<Rectf>
{
    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

// A layer mask stored as "BitField" (node version 2) with one "unsigned int"
// field "m_Bits". A version-1 mask with bit 5 set reads with bits 16 to 31
// set as well.
struct BitField
{
    uint32_t m_Bits = 0;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits");
        if constexpr (TransferFunction::IsReading())
            if (transfer.IsOldVersion(1) && (m_Bits & 0x20))
                m_Bits |= 0xFFFF0000u;
    }
};
