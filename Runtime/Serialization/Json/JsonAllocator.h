#pragma once

// The JSON document model: RapidJSON's values and documents over
// `JsonAllocator`, which serves every value, member list, element list,
// copied string and parse stack from the temporary allocator (kMemTempAlloc,
// alignment 16) and really frees. A document therefore lives on the thread
// that built it and is released there.
//
// Include this header rather than RapidJSON's own: it routes RapidJSON's
// internal checks into the engine's asserts before any of its headers.
//
// The JSON kinds JSONWrite and JSONRead run the classes' Transfer member
// templates, taking a type's form from JsonFormTraits<T> (its SerializeTraits
// unless JSON names it differently, JsonValueForms.h). They are instantiated
// only where JSON reaches: the value types' forms, the script fields' commands
// and callers that build their own payloads.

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

typedef rapidjson::UTF8<char> JsonEncoding;
typedef rapidjson::GenericValue<JsonEncoding, JsonAllocator> JsonValue;
typedef rapidjson::GenericDocument<JsonEncoding, JsonAllocator, JsonAllocator> JsonDocument;

// A document's parse stack starts at 1024 bytes.
enum
{
    kJsonParseStackCapacity = 1024
};
