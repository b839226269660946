#pragma once

// JSON text of values that have a transfer routine: ToJson renders the
// value's fields as one JSON object (compact, or pretty with an indent of
// four), FromJsonOverwrite fills the value from the members of a JSON object
// (missing members keep their fields), FromJson fills a freshly constructed
// value. The script objects' entry points (Runtime/Mono/JsonUtility.h) share
// ParseObject and the rendering.
//
// Errors: "JSON parse error: <parser's text>" when the text does not parse,
// "JSON must represent an object type." when its root is no object; nothing
// is changed then.
//
// The text is parsed in situ: the strings are decoded inside `text`, which
// therefore changes. Every stream adds kTransferSkipOwnerReference.
//
// Threading: any thread; the document lives on the calling thread's
// temporary allocator and is released before the call returns.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"

namespace JsonSerialization
{
// A reader positioned on the root object (allocated under kMemTempAlloc,
// released with ReleaseReader), or null with `error` set. With inSitu the
// strings are decoded inside `text`.
JSONRead* ParseObject(TransferFlags flags, char* text, bool inSitu, CoreString& error);
void ReleaseReader(JSONRead* reader);

template<class T>
void ToJson(T& value, CoreString& text, bool prettyPrint, TransferFlags flags = kNoTransferInstructionFlags)
{
    JSONWrite writer(flags | kTransferSkipOwnerReference);
    JsonFormTraits<T>::Transfer(value, writer);
    writer.OutputToString(text, prettyPrint);
}

template<class T>
bool FromJsonOverwrite(CoreString& text, T& value, CoreString& error, TransferFlags flags = kNoTransferInstructionFlags)
{
    JSONRead* reader = ParseObject(flags, text.MutableData(), true, error);
    if (reader == nullptr)
        return false;
    JsonFormTraits<T>::Transfer(value, *reader);
    ReleaseReader(reader);
    return true;
}

// `value` is left as it was when the text is refused.
template<class T>
bool FromJson(CoreString& text, T& value, CoreString& error, TransferFlags flags = kNoTransferInstructionFlags)
{
    JSONRead* reader = ParseObject(flags, text.MutableData(), true, error);
    if (reader == nullptr)
        return false;
    T fresh{};
    JsonFormTraits<T>::Transfer(fresh, *reader);
    value = static_cast<T&&>(fresh);
    ReleaseReader(reader);
    return true;
}
} // namespace JsonSerialization
