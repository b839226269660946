#pragma once

// printf-style formatting into new strings (label 66), number-to-text
// conversion and human-readable byte counts. One fixed stack buffer per call.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

class StringBuilder;

enum
{
    kFormatStringBufferSize = 10240,
    kFormatNumberBufferSize = 256,
};

CoreString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
CoreString FormatStringV(const char* format, va_list args);
// The same through one fixed buffer of kFormatStringBufferSize bytes: longer
// results are cut to kFormatStringBufferSize - 1 bytes.
CoreString FormatStringFixedBuffer(const char* format, ...) __attribute__((format(printf, 1, 2)));
int FormatToBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatToBufferV(char* buffer, size_t size, const char* format, va_list args);

CoreString IntToString(int32_t value);
CoreString UnsignedToString(uint32_t value);
CoreString Int64ToString(int64_t value);
CoreString UInt64ToString(uint64_t value);
CoreString FloatToString(double value);
// "Unknown" for negative counts, else "N B", "x.x KB", "x.x MB" or "x.xx GB".
CoreString FormatBytes(int64_t bytes);

CoreString ConcatCStrings(const char* a, const char* b);
CoreString ConcatStringAndCString(const CoreString& a, const char* b);

void StringBuilderAppendInt(StringBuilder& builder, int32_t value);
void StringBuilderAppendUnsigned(StringBuilder& builder, uint32_t value);
