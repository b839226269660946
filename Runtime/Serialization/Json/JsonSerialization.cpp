/*
 * Builds a JSONRead in temporary memory, hands it out only if the text parsed and the root is an
 * object, and tears it down again.
 */
#include "Runtime/Serialization/Json/JsonSerialization.h"

#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/StringFormatting.h"

namespace JsonSerialization
{
JSONRead* ParseObject(TransferFlags flags, char* text, bool inSitu, CoreString& error)
{
    void* memory = ORVEX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(JSONRead), 16);
    JSONRead* reader = new (memory) JSONRead(text, flags | kTransferSkipOwnerReference, kMemDefault, inSitu);
    if (reader->HasParseError())
    {
        // The message is formatted before the release because the error code is read from the
        // reader.
        error = FormatString("JSON parse error: %s", JSONRead::GetParseErrorText(reader->GetParseErrorCode()));
        ReleaseReader(reader);
        return nullptr;
    }
    if (!reader->GetRoot().IsObject())
    {
        // The text `[1]`, for example, parses but is refused here.
        error = "JSON must represent an object type.";
        ReleaseReader(reader);
        return nullptr;
    }
    return reader;
}

void ReleaseReader(JSONRead* reader)
{
    if (reader == nullptr)
        return;
    // Placement new needs an explicit destructor call before the raw memory is freed.
    reader->~JSONRead();
    ORVEX_FREE(kMemTempAlloc, reader);
}
} // namespace JsonSerialization
