/*
 * Turns printf-style formats, numbers and byte counts into strings by way of stack buffers. The
 * variadic functions only open and close the argument list and leave the work to their va_list
 * forms; the number functions share one template and differ in the format they pass.
 */
#include "Runtime/Core/Utilities/StringFormatting.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Utilities/StringBuilder.h"

// Uses up args: the caller must still call va_end and must not read further arguments from the
// list.
CoreString FormatStringV(const char* format, va_list args)
{
    char buffer[kFormatStringBufferSize];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return CoreString(buffer);
}

CoreString FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CoreString result = FormatStringV(format, args);
    va_end(args);
    return result;
}

CoreString FormatStringFixedBuffer(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // FormatStringV formats through the one stack buffer of that size.
    CoreString result = FormatStringV(format, args);
    va_end(args);
    return result;
}

// Returns what vsnprintf does: the length the whole text would need, without the terminator. A
// result of size or more therefore means the text was cut.
int FormatToBufferV(char* buffer, size_t size, const char* format, va_list args)
{
    return std::vsnprintf(buffer, size, format, args);
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = FormatToBufferV(buffer, size, format, args);
    va_end(args);
    return result;
}

namespace
{
// T must be the type that format names, since snprintf cannot check it. A 64-bit integer takes at
// most 20 characters, sign included.
template<class T>
CoreString FormatNumber(const char* format, T value)
{
    char buffer[kFormatNumberBufferSize];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return CoreString(buffer);
}
} // namespace

CoreString IntToString(int32_t value)
{
    return FormatNumber("%i", value);
}

CoreString UnsignedToString(uint32_t value)
{
    return FormatNumber("%u", value);
}

CoreString Int64ToString(int64_t value)
{
    // The cast matches %lli on platforms where int64_t is long.
    return FormatNumber("%lli", static_cast<long long>(value));
}

CoreString UInt64ToString(uint64_t value)
{
    return FormatNumber("%llu", static_cast<unsigned long long>(value));
}

CoreString FloatToString(double value)
{
    // Writes six decimals: 0.5 becomes 0.500000.
    return FormatNumber("%f", value);
}

CoreString FormatBytes(int64_t n)
{
    if (n < 0)
        return CoreString("Unknown");
    if (n < 512)
        return FormatString("%lld B", static_cast<long long>(n));
    // Each unit takes over at half its size: 512 gives 0.5 KB and 524288 gives 0.5 MB.
    if (n < 524288)
        return FormatString("%01.1f KB", double(n) / 1024.0);
    // From here on whole KB are counted and the rest is dropped.
    const int64_t q = n / 1024;
    if (q < 524288)
        return FormatString("%01.1f MB", double(q) / 1024.0);
    // Drops to whole MB first: 1610612736 bytes are 1572864 KB, then 1536 MB, shown as 1.50 GB.
    return FormatString("%01.2f GB", double(q / 1024) / 1024.0);
}

// Both texts must be non-null, as strlen reads them. Reserving the sum up front spares a second
// growth.
CoreString ConcatCStrings(const char* a, const char* b)
{
    const CoreString::size_type na = CoreString::size_type(std::strlen(a));
    const CoreString::size_type nb = CoreString::size_type(std::strlen(b));
    CoreString result;
    result.Reserve(na + nb);
    result.Append(a, na).Append(b, nb);
    return result;
}

CoreString ConcatStringAndCString(const CoreString& a, const char* b)
{
    const CoreString::size_type nb = CoreString::size_type(std::strlen(b));
    CoreString result;
    result.Reserve(a.size() + nb);
    result.Append(a).Append(b, nb);
    return result;
}

void StringBuilderAppendInt(StringBuilder& builder, int32_t value)
{
    builder.Append(IntToString(value));
}

void StringBuilderAppendUnsigned(StringBuilder& builder, uint32_t value)
{
    builder.Append(UnsignedToString(value));
}
