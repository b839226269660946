/*
 * Turns expression text into tokens, one per call, by looking at the byte at the current position
 * and choosing a token from it. Opening a scan allocates the state, copies the text with two zero
 * bytes behind it and makes that copy the current buffer. Lexing resumes at the position kept in
 * the state, and ending the scan frees the buffers, then their stack, then the state. The
 * functions share everything through the state pointer, so a scan has to be opened first and its
 * pointer is dead once it has ended.
 */
#include "Runtime/GfxDevice/vulkan/expression/ExpressionScanner.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

struct ExpressionScanBuffer
{
    char* bytes;      // the text followed by two zero bytes
    size_t size;      // bytes of text, the two zero bytes not counted
    // Decides whether deleting the buffer also frees its text: a copy made by the scanner is
    // owned, text scanned in place stays with the caller.
    bool ownsBytes;
    int lineNumber;
    int status;
};

struct ExpressionScanState
{
    // Points into the current buffer's bytes, so it has to be reset whenever that buffer changes.
    const char* position = nullptr; // where the next token starts
    bool started = false;
    int startCondition = 0;
    ExpressionScanBuffer** bufferStack = nullptr;
    // Index of the current buffer, not a count: 0 means the first slot, which may still be null.
    size_t bufferStackTop = 0;
    size_t bufferStackSize = 0;
    FILE* out = nullptr;
};

namespace
{
[[noreturn]] void Fatal(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(2);
}

// Null on failure is passed on, and each caller ends the process with its own message.
void* Allocate(size_t size)
{
    return AllocateWithLabel(size, 16, kMemUtility, kAllocateOptionTolerateFailure, "", 0);
}

ExpressionScanBuffer* CurrentBuffer(ExpressionScanState* s)
{
    return s->bufferStack ? s->bufferStack[s->bufferStackTop] : nullptr;
}

void DeleteBuffer(ExpressionScanBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->ownsBytes)
        FreeWithLabel(buffer->bytes, kMemUtility);
    FreeWithLabel(buffer, kMemUtility);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSwizzleLetter(char c)
{
    return c == 'x' || c == 'y' || c == 'z' || c == 'w';
}

struct Keyword
{
    const char* text;
    int token;
};

// Keywords win over an identifier of the same text.
constexpr Keyword kKeywords[] = {
    {"true", kExpressionTokenBoolean}, {"false", kExpressionTokenBoolean}, {"vec2", kExpressionTokenFVec2},
    {"vec3", kExpressionTokenFVec3},   {"vec4", kExpressionTokenFVec4},    {"ivec2", kExpressionTokenIVec2},
    {"ivec3", kExpressionTokenIVec3},  {"ivec4", kExpressionTokenIVec4},   {"uvec2", kExpressionTokenIVec2},
    {"uvec3", kExpressionTokenIVec3},  {"uvec4", kExpressionTokenIVec4},   {"bvec2", kExpressionTokenBVec2},
    {"bvec3", kExpressionTokenBVec3},  {"bvec4", kExpressionTokenBVec4},   {"return", kExpressionTokenReturn},
};

bool StartsWith(const char* p, const char* end, const char* text)
{
    // The length is compared first so that memcmp stays inside the text: with "(in" left, "(int)"
    // is rejected without reading further.
    const size_t n = std::strlen(text);
    return size_t(end - p) >= n && std::memcmp(p, text, n) == 0;
}

float DecimalToFloat(const char* first, const char* last)
{
    // Decimal to double, then rounded to single precision.
    double value = 0.0;
    // from_chars leaves the value untouched when the number is out of range, so the branch below
    // has to pick one: 1 followed by 400 zeros and ".0" becomes infinity, while "0." followed by
    // 400 zeros and a 1 becomes 0.
    const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range)
    {
        // Too large for a double, or too small: a non-zero digit before the dot decides.
        value = 0.0;
        for (const char* p = first; p < last && *p != '.'; ++p)
            if (*p != '0')
                value = HUGE_VAL;
    }
    return float(value);
}

int32_t DecimalToInt(const char* first, const char* last)
{
    // The limit is checked after every digit, so the 64-bit value cannot overflow however long the
    // run is. 2147483648 gives 2147483647; a minus sign is a token of its own and is not part of
    // the digits.
    int64_t value = 0;
    for (const char* p = first; p < last; ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return int32_t(value);
}
} // namespace

int ExpressionBeginScan(const char* bytes, size_t count, ExpressionScanState** scanner)
{
    void* memory = Allocate(sizeof(ExpressionScanState));
    if (memory == nullptr)
        Fatal("out of dynamic memory in Expressionensure_buffer_stack()");
    // Built in place in labelled memory, so the state has to be destroyed by hand and freed under
    // the same label, not with delete.
    ExpressionScanState* s = new (memory) ExpressionScanState();
    Expression_scan_bytes(bytes, count, s);
    CurrentBuffer(s)->lineNumber = 1;
    s->startCondition = 0;
    *scanner = s;
    return 0;
}

void ExpressionEndScan(ExpressionScanState* s)
{
    if (s == nullptr)
        return;
    // Runs from the top slot down to slot 0 and stops early at an empty one. The index is
    // unsigned, so the test for 0 must come before the decrement.
    while (s->bufferStack != nullptr && s->bufferStack[s->bufferStackTop] != nullptr)
    {
        DeleteBuffer(s->bufferStack[s->bufferStackTop]);
        s->bufferStack[s->bufferStackTop] = nullptr;
        if (s->bufferStackTop == 0)
            break;
        --s->bufferStackTop;
    }
    FreeWithLabel(s->bufferStack, kMemUtility);
    s->~ExpressionScanState();
    FreeWithLabel(s, kMemUtility);
}

void Expressionensure_buffer_stack(ExpressionScanState* s)
{
    if (s->bufferStack == nullptr)
    {
        s->bufferStack = static_cast<ExpressionScanBuffer**>(Allocate(sizeof(ExpressionScanBuffer*)));
        if (s->bufferStack == nullptr)
            Fatal("out of dynamic memory in Expressionensure_buffer_stack()");
        s->bufferStack[0] = nullptr;
        s->bufferStackSize = 1;
        s->bufferStackTop = 0;
        return;
    }
    // Makes sure a slot exists above the top. With one slot and top 0 the test 0 + 1 < 1 fails,
    // and the stack grows to 9 slots.
    if (s->bufferStackTop + 1 < s->bufferStackSize)
        return;
    const size_t grown = s->bufferStackSize + 8;
    void* moved = ReallocateWithLabel(s->bufferStack, grown * sizeof(ExpressionScanBuffer*), 16, kMemUtility,
                                      kAllocateOptionTolerateFailure, "", 0);
    if (moved == nullptr)
        Fatal("out of dynamic memory in Expressionensure_buffer_stack()");
    s->bufferStack = static_cast<ExpressionScanBuffer**>(moved);
    // Reallocation does not clear the added slots, and a null slot is what marks "no buffer"
    // elsewhere.
    for (size_t i = s->bufferStackSize; i < grown; ++i)
        s->bufferStack[i] = nullptr;
    s->bufferStackSize = grown;
}

ExpressionScanBuffer* Expression_scan_buffer(char* bytes, size_t size, ExpressionScanState* s)
{
    // The size includes the two closing zero bytes: "ab" followed by them is passed as 4 and
    // stored as 2.
    if (size < 2 || bytes[size - 2] != 0 || bytes[size - 1] != 0)
        return nullptr;
    ExpressionScanBuffer* buffer = static_cast<ExpressionScanBuffer*>(Allocate(sizeof(ExpressionScanBuffer)));
    if (buffer == nullptr)
        Fatal("out of dynamic memory in Expression_scan_buffer()");
    *buffer = ExpressionScanBuffer{bytes, size - 2, false, 1, 0};
    // The new buffer replaces the current one.
    Expressionensure_buffer_stack(s);
    s->bufferStack[s->bufferStackTop] = buffer;
    s->position = bytes;
    return buffer;
}

ExpressionScanBuffer* Expression_scan_bytes(const char* bytes, size_t count, ExpressionScanState* s)
{
    char* copy = static_cast<char*>(Allocate(count + 2));
    if (copy == nullptr)
        Fatal("out of dynamic memory in Expression_scan_bytes()");
    // An empty text may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (count != 0)
        std::memcpy(copy, bytes, count);
    copy[count] = copy[count + 1] = 0;
    ExpressionScanBuffer* buffer = Expression_scan_buffer(copy, count + 2, s);
    if (buffer == nullptr)
        Fatal("bad buffer in Expression_scan_bytes()");
    // Set afterwards because the call above makes a buffer that does not own its bytes; without it
    // the copy would not be freed with the buffer.
    buffer->ownsBytes = true;
    return buffer;
}

void Expressionset_out(FILE* out, ExpressionScanState* s)
{
    s->out = out;
}

int Expressionlex(ExpressionSemanticValue* value, ExpressionScanState* s)
{
    if (!s->started)
    {
        s->started = true;
        if (s->out == nullptr)
            s->out = stdout;
        if (CurrentBuffer(s) == nullptr)
            Fatal("fatal flex scanner internal error--end of buffer missed");
    }
    const ExpressionScanBuffer* buffer = CurrentBuffer(s);
    const char* const end = buffer->bytes + buffer->size;
    // A reference to the stored position, so every advance below carries over to the next call.
    const char*& p = s->position;
    while (p < end)
    {
        const char c = *p;
        if (c == '/' && p + 1 < end && p[1] == '/')
        {
            // Stops at the line break, which the white space rule then skips.
            while (p < end && *p != '\n')
                ++p;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n')
        {
            ++p;
            continue;
        }
        if (IsDigit(c))
        {
            const char* first = p;
            const char* q = p;
            while (q < end && IsDigit(*q))
                ++q;
            // A float needs a digit on both sides of the dot. "1.5f" is one float with its suffix
            // consumed, "1.x" is the integer 1 and a swizzle, and "2f" is the integer 2 and the
            // identifier f.
            if (q + 1 < end && *q == '.' && IsDigit(q[1]))
            {
                const char* digitsEnd = q + 1;
                while (digitsEnd < end && IsDigit(*digitsEnd))
                    ++digitsEnd;
                value->floatValue = DecimalToFloat(first, digitsEnd);
                p = digitsEnd < end && *digitsEnd == 'f' ? digitsEnd + 1 : digitsEnd;
                return kExpressionTokenFloat;
            }
            value->intValue = DecimalToInt(first, q);
            p = q;
            return kExpressionTokenInteger;
        }
        if (IsLetter(c) || c == '_')
        {
            // Leading underscores count as a name only when a letter follows: "__a1" is an
            // identifier, while "_1" echoes the underscore and then gives the integer 1.
            const char* q = p;
            while (q < end && *q == '_')
                ++q;
            if (q < end && IsLetter(*q))
            {
                while (q < end && (IsLetter(*q) || IsDigit(*q) || *q == '_'))
                    ++q;
                const size_t length = size_t(q - p);
                for (const Keyword& keyword : kKeywords)
                {
                    // The whole name is compared, length included, so "vec2x" does not match
                    // "vec2".
                    if (std::strlen(keyword.text) == length && std::memcmp(keyword.text, p, length) == 0)
                    {
                        if (keyword.token == kExpressionTokenBoolean)
                            value->boolValue = keyword.text[0] == 't' ? 1 : 0;
                        p = q;
                        return keyword.token;
                    }
                }
                // A long name is cut to the limit but consumed whole, so two names that differ
                // only past the limit give the same text.
                const size_t kept = length < size_t(kExpressionMaxIdentifierLength)
                                        ? length
                                        : size_t(kExpressionMaxIdentifierLength);
                std::memset(value->text, 0, sizeof(value->text));
                std::memcpy(value->text, p, kept);
                p = q;
                return kExpressionTokenIdentifier;
            }
            // A "_" not followed by a letter: echoed below.
        }
        if (c == '.' && p + 1 < end && IsSwizzleLetter(p[1]))
        {
            // Takes at most four letters: ".xyzwx" gives the swizzle "xyzw" and then the
            // identifier "x".
            size_t n = 0;
            while (n < 4 && p + 1 + n < end && IsSwizzleLetter(p[1 + n]))
                ++n;
            // Five bytes are cleared, four letters and a closing zero, so shorter swizzles are
            // terminated too.
            std::memset(value->text, 0, 5);
            std::memcpy(value->text, p + 1, n);
            p += 1 + n;
            return kExpressionTokenSwz;
        }
        // The token of `length` bytes here.
        auto take = [&p](size_t length, int token)
        {
            p += length;
            return token;
        };
        if (c == '(')
        {
            // Casts are tried before the plain parenthesis, which would otherwise win. They match
            // without inner spaces only: "( int )" becomes a parenthesis, the identifier "int" and
            // a parenthesis.
            if (StartsWith(p, end, "(float)"))
                return take(7, kExpressionTokenFloatCast);
            if (StartsWith(p, end, "(int)"))
                return take(5, kExpressionTokenIntCast);
            if (StartsWith(p, end, "(bool)"))
                return take(6, kExpressionTokenBoolCast);
            return take(1, kExpressionTokenLeft);
        }
        const bool twice = p + 1 < end && p[1] == c;
        const bool thenEquals = p + 1 < end && p[1] == '=';
        switch (c)
        {
            case '=': return thenEquals ? take(2, kExpressionTokenEquals) : take(1, kExpressionTokenAssignment);
            case '!': return thenEquals ? take(2, kExpressionTokenNotEquals) : take(1, kExpressionTokenNot);
            case '>': return thenEquals ? take(2, kExpressionTokenGreaterEqual) : take(1, kExpressionTokenGreater);
            case '<': return thenEquals ? take(2, kExpressionTokenLessEqual) : take(1, kExpressionTokenLess);
            // One or two characters give the same token, so "&" and "&&" mean the same to the
            // parser, and "&&&" gives two tokens.
            case '&': return take(twice ? 2 : 1, kExpressionTokenAnd);
            case '|': return take(twice ? 2 : 1, kExpressionTokenOr);
            case '-': return take(1, kExpressionTokenMinus);
            case '+': return take(1, kExpressionTokenPlus);
            case '*': return take(1, kExpressionTokenMul);
            // A second slash cannot follow here, since the comment rule above has already taken
            // that case.
            case '/': return take(1, kExpressionTokenDiv);
            case ';': return take(1, kExpressionTokenSemicolon);
            case ')': return take(1, kExpressionTokenRight);
            case ',': return take(1, kExpressionTokenComma);
            default: break;
        }
        // Any other byte is echoed and skipped.
        std::fputc(static_cast<unsigned char>(c), s->out);
        // The step forward keeps the loop from standing still on a byte that no rule takes. A zero
        // byte inside the text also lands here, because the end is found by size.
        ++p;
    }
    return kExpressionTokenEnd;
}
