#pragma once

// The constant block of common type and field names shared by the
// serialized type trees and SharedConstString: zero-terminated texts one
// after another from "AABB" to "Type*", then one empty text at the very end.
// The first 1057 bytes are the stored format's common-strings table.
// Pointers into it are never counted or freed.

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
