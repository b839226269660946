#pragma once

// What the stream kinds need to know about a serialized type: its type name,
// whether it is a basic value (a leaf that the converting reader may convert),
// whether an array of it can move as one block of bytes, and how it transfers
// itself.
//
// Class types provide `static const char* GetTypeString()` and a member
// template `Transfer(TransferFunction&)`. Containers (dynamic_array as
// "vector", CoreString as "string") also say how the kinds size and address
// their elements.
//
// Only arithmetic types are block-copyable: their memory layout equals the
// stored one. SharedConstString is "string" too; a string aligns after its
// characters in every kind, so writer and reader agree even where a routine
// forgets the Align after it. const RuntimeTypeRecord* is "Type*"
// (Runtime/ObjectModel/RuntimeTypeTransfer.h): 4 bytes on disk, a pointer in
// memory.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/CommonTypeNameBuffer.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/SharedConstString.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

template<class T>
struct SerializeTraits
{
    typedef T value_type;
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Basic values: fixed size, stored as they are in memory (little-endian).
template<class T>
struct SerializeTraitsBasic
{
    typedef T value_type;
    static constexpr bool kIsBasicType = true;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferBasicData(data);
    }
};

// The names are the common block's own texts: a stored tree names these
// types with the same pointers, so readers compare them by address first.
#define ORVEX_BASIC_SERIALIZE_TRAITS(TYPE, NAME)                                                                  \
    template<>                                                                                                    \
    struct SerializeTraits<TYPE> : SerializeTraitsBasic<TYPE>                                                     \
    {                                                                                                             \
        static constexpr size_t kNameOffset = FindCommonTypeNameOffset(NAME);                                     \
        static_assert(kNameOffset < sizeof(kCommonTypeNameBuffer), "a basic type name of the common block");      \
        static const char* GetTypeString() { return kCommonTypeNameBuffer + kNameOffset; }                        \
    };

ORVEX_BASIC_SERIALIZE_TRAITS(bool, "bool")
ORVEX_BASIC_SERIALIZE_TRAITS(char, "char")
ORVEX_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
ORVEX_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
ORVEX_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
ORVEX_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
ORVEX_BASIC_SERIALIZE_TRAITS(int32_t, "int")
ORVEX_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
ORVEX_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
ORVEX_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
ORVEX_BASIC_SERIALIZE_TRAITS(float, "float")
ORVEX_BASIC_SERIALIZE_TRAITS(double, "double")

#undef ORVEX_BASIC_SERIALIZE_TRAITS

// Growable containers: what the kinds call to size and fill them.
template<class Container, class Element>
struct SerializeTraitsContainer
{
    typedef Element value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr bool kIsContainer = true;
    static uint32_t Size(const Container& data) { return static_cast<uint32_t>(data.size()); }
    static Element* Data(Container& data) { return data.data(); }
};

template<class T, size_t Align>
struct SerializeTraits<dynamic_array<T, Align>> : SerializeTraitsContainer<dynamic_array<T, Align>, T>
{
    static const char* GetTypeString() { return "vector"; }
    // An array that has no storage yet allocates under the stream's label.
    static void ResizeForRead(dynamic_array<T, Align>& data, uint32_t count, MemoryLabel label)
    {
        if (data.capacity() == 0 && data.owns_data())
            data.set_label(label);
        data.clear();
        data.resize_initialized(count);
    }
    template<class TransferFunction>
    static void Transfer(dynamic_array<T, Align>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
    }
};

template<>
struct SerializeTraits<CoreString> : SerializeTraitsContainer<CoreString, char>
{
    static const char* GetTypeString() { return "string"; }
    static char* Data(CoreString& data) { return data.MutableData(); }
    static void ResizeForRead(CoreString& data, uint32_t count, MemoryLabel) { data.Resize(count, '\0'); }
    // The characters' "Array" carries meta 0x1, and the string is padded to 4.
    template<class TransferFunction>
    static void Transfer(CoreString& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kMetaHideInEditor);
        transfer.Align();
    }
};

// An immutable shared text serialized as a "string": transferred through a
// temporary copy and assigned back after a read.
template<>
struct SerializeTraits<SharedConstString>
{
    typedef SharedConstString value_type;
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(SharedConstString& data, TransferFunction& transfer)
    {
        CoreString text(data.c_str(), transfer.GetMemoryLabel());
        SerializeTraits<CoreString>::Transfer(text, transfer);
        if constexpr (TransferFunction::IsReading())
            data.AssignText(text.c_str(), transfer.GetMemoryLabel());
    }
};

template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    typedef std::pair<First, Second> value_type;
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// A reference to bulk data outside the object (texture pixels, audio).
struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    CoreString path;

    static const char* GetTypeString() { return "StreamingInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path");
    }
};
