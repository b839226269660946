#pragma once

// The JSON document model: RapidJSON's values and documents. `JsonAllocator`
// serves blocks from the temporary allocator (kMemTempAlloc, alignment 16)
// and really frees; it holds the parse stacks, the rendered text and the
// chunks of `JsonPoolAllocator`, from which a document's values, member
// lists, element lists and copied strings are cut (alignment 8). Nothing of
// a document is freed on its own: its chunks go back together when the pool
// goes, so neither building nor releasing a document walks its tree. A
// document therefore lives on the thread that built it and is released
// there, with the pool it was built in.
//
// Include this header rather than RapidJSON's own: it routes RapidJSON's
// internal checks into the engine's asserts before any of its headers.
//
// The JSON kinds JSONWrite and JSONRead run the classes' Transfer member
// templates, taking a type's form from JsonFormTraits<T> (its SerializeTraits
// unless JSON names it differently, JsonValueForms.h). They are instantiated
// only where JSON reaches: the value types' forms, the script fields' commands
// and callers that build their own payloads.
//
// Where the pieces live (jSON): Runtime/Serialization/Json/JsonAllocator.h;
// script objects: Runtime/Mono/Json/ScriptObjectJson.h.

#include <cstddef>

#include "Runtime/Core/Log/Assert.h"

#ifndef RAPIDJSON_ASSERT
#define RAPIDJSON_ASSERT(x) ORVEX_ASSERT(x)
#endif

#include <rapidjson/document.h>

class JsonAllocator
{
public:
    static const bool kNeedFree = true;

    // Null for size 0, as RapidJSON's own allocators.
    void* Malloc(size_t size);
    void* Realloc(void* originalPtr, size_t originalSize, size_t newSize);
    static void Free(void* ptr);
};

typedef rapidjson::MemoryPoolAllocator<JsonAllocator> JsonPoolAllocator;
typedef rapidjson::UTF8<char> JsonEncoding;
typedef rapidjson::GenericValue<JsonEncoding, JsonPoolAllocator> JsonValue;
typedef rapidjson::GenericDocument<JsonEncoding, JsonPoolAllocator, JsonAllocator> JsonDocument;

// A document's parse stack starts at 1024 bytes; its pool takes chunks of
// 16 KiB (a larger block on its own).
enum
{
    kJsonParseStackCapacity = 1024,
    kJsonPoolChunkSize = 16 * 1024
};
