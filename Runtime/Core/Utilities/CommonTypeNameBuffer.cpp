/*
 * Gives out the bounds of the shared name block; the empty text is its last byte, so it still lies
 * inside them.
 */
#include "Runtime/Core/Utilities/CommonTypeNameBuffer.h"

const char* GetCommonTypeNameBufferBegin()
{
    return kCommonTypeNameBuffer;
}

const char* GetCommonTypeNameBufferEnd()
{
    return kCommonTypeNameBuffer + sizeof(kCommonTypeNameBuffer);
}

size_t GetCommonTypeNameBufferSize()
{
    return sizeof(kCommonTypeNameBuffer);
}

const char* GetCommonTypeNameEmptyText()
{
    return kCommonTypeNameBuffer + sizeof(kCommonTypeNameBuffer) - 1;
}
