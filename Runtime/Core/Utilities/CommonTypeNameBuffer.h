#pragma once

// The constant block of common type and field names shared by the
// serialized type trees and SharedConstString: zero-terminated texts one
// after another from "AABB" to "Type*", then one empty text at the very end.
// The first 1057 bytes are the stored format's common-strings table.
// Pointers into it are never counted or freed.
//
// Those 1057 bytes hold 101 names. Type trees
// (Runtime/Serialization/SerializedFile/CommonString.h) read their bit-31 name
// offsets from them, so the bytes are a stored format:
// CommonStringTable.OffsetsAndSizeAreTheStoredFormat guards them.

#include <cstddef>

const char* GetCommonTypeNameBufferBegin();
// One past the final empty text's terminator.
const char* GetCommonTypeNameBufferEnd();
size_t GetCommonTypeNameBufferSize();
// The empty text at the end of the block.
const char* GetCommonTypeNameEmptyText();

inline bool IsInCommonTypeNameBuffer(const char* text)
{
    return text >= GetCommonTypeNameBufferBegin() && text < GetCommonTypeNameBufferEnd();
}
