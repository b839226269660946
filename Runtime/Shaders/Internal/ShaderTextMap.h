#pragma once

// The container behind the property-name and keyword tables: a hashed map
// from a zero-terminated text (the table's own copy) to its number, its
// blocks under the "Shader" label. Lookups hash the text once and compare
// bytes; callers that need the texts' byte order (the last match of a
// 28-bit name hash) compare the texts themselves.
//
// Threading: none of its own; the tables guard it with their spin locks.

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "Runtime/Core/Utilities/SharedConstString.h"
#include "Runtime/ObjectModel/SparseHashSupport.h"

struct ShaderTextHash
{
    size_t operator()(const char* text) const { return HashFNV1a32(text); }
};

struct ShaderTextEqual
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};

typedef std::unordered_map<const char*, int32_t, ShaderTextHash, ShaderTextEqual,
                           LabelledAllocator<std::pair<const char* const, int32_t>, kMemShader>>
    ShaderTextMap;
