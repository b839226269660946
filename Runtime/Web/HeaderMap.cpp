/*
 * Stores HTTP headers under case-insensitive names and decides which ones a request may carry.
 * Request headers enter through SetChecked, which runs the validators and the reserved list before
 * Set; server headers enter through ParseLines, which calls Set directly, so names such as "Date"
 * are stored there. Both ways therefore share the same join and replace behaviour, and the map's
 * order relies on Less alone.
 */
#include "Runtime/Web/HeaderMap.h"

#include <cstring>

namespace
{
// Folds ASCII letters only, whatever the locale, so the map's order cannot change at run time.
inline unsigned char Fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool IsSeparator(char c)
{
    // strchr also matches the terminating zero of its string, so a zero byte has to be excluded by
    // hand.
    return std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr && c != '\0';
}

const char* const kReservedNames[] = {
    "Accept-Charset", "Access-Control-Request-Headers", "Access-Control-Request-Method", "Connection",
    "Content-Length", "Date", "DNT", "Expect", "Host", "Keep-Alive", "Origin", "Referer", "TE", "Trailer",
    "Transfer-Encoding", "Upgrade", "User-Agent", "Via", "X-Orvex-Version",
};

inline bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}
} // namespace

const char* GetWebRequestErrorText(int32_t code)
{
    // Indexed by the error code, so the order is fixed: 13 is "Out of memory" and 32 to 34 are the
    // errors SetChecked returns. An entry inserted in the middle would shift every later text.
    // Codes 0 and 1 have no text.
    static const char* const kTexts[] = {
        nullptr,
        nullptr,
        "Unknown Error",
        "Backend Initialization Error",
        "Unsupported Protocol",
        "Malformed URL",
        "Cannot resolve proxy",
        "Cannot resolve destination host",
        "Cannot connect to destination host",
        "Access denied",
        "Generic/unknown HTTP error",
        "Unable to write data",
        "Unable to read data",
        "Out of memory",
        "Request timeout",
        "Error during HTTP POST transmission",
        "Unable to complete SSL connection",
        "Request aborted",
        "Redirect limit exceeded",
        "Received no data in response",
        "Destination host does not support SSL",
        "Failed to transmit data",
        "Failed to receive data",
        "Destination host has an erroneous SSL certificate",
        "Unable to load SSL Cipher for verification",
        "SSL CA certificate error",
        "Unrecognized content-encoding",
        "Login failed",
        "SSL shutdown failed",
        "Redirect limit is invalid",
        "Encountered invalid redirect (missing Location header?)",
        "Cannot modify request at this time",
        "Header name contains invalid characters",
        "Header value contains invalid characters",
        "Cannot override system-specified headers",
        "Request already transmitted",
        "Invalid HTTP Method",
        "Not implemented",
    };
    if (code < 0 || code >= static_cast<int32_t>(sizeof(kTexts) / sizeof(kTexts[0])))
        return nullptr;
    return kTexts[code];
}

bool IsValidHeaderName(const char* name, size_t length)
{
    if (length == 0)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        char c = name[i];
        // Bytes from 0x80 up fail whether char is signed or not: they are either negative, and so
        // below '!', or above '~'.
        if (c < '!' || c > '~' || IsSeparator(c))
            return false;
    }
    return true;
}

// Walks the value once, with the quote state as its only memory. A quoted "a\"b" passes, while an
// unquoted a(b) fails on the parenthesis and an opening quote that is never closed fails at the
// end.
bool IsValidHeaderValue(const char* value, size_t length)
{
    bool quoted = false;
    for (size_t i = 0; i < length; ++i)
    {
        char c = value[i];
        if (c == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (c == '\\')
        {
            // The escaped byte is literal, but it must still be one a header
            // line may carry (no line break smuggled in).
            if (!quoted || i + 1 >= length || value[i + 1] < ' ' || value[i + 1] > '~')
                return false;
            // Steps over the escaped byte so that an escaped quote does not toggle the quote
            // state.
            ++i;
            continue;
        }
        if (!quoted && (c == '(' || c == ')'))
            return false;
        if (c == '\r')
        {
            // Needs a byte after CR LF, so a value ending in a line break is refused. The jump of
            // 2 lands on the space or tab, and the loop's own step moves past it.
            if (i + 2 < length && value[i + 1] == '\n' && (value[i + 2] == ' ' || value[i + 2] == '\t'))
            {
                i += 2;
                continue;
            }
            return false;
        }
        // A bare LF, a zero byte and a tab outside a fold all end here.
        if (c < ' ' || c > '~')
            return false;
    }
    return !quoted;
}

bool IsReservedHeaderName(const char* name, size_t length)
{
    for (const char* reserved : kReservedNames)
    {
        // The length is compared first, so memcmp never reads past the name's given bytes.
        if (std::strlen(reserved) == length && std::memcmp(reserved, name, length) == 0)
            return true;
    }
    return false;
}

// Compares folded bytes as unsigned, then by length, so "Accept" sorts before "Accept-Encoding".
// It must stay a strict order in which names differing only in case are equivalent, or map lookups
// break.
bool HeaderMap::Less::operator()(const CoreString& a, const CoreString& b) const
{
    size_t count = a.size() < b.size() ? a.size() : b.size();
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a.data());
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b.data());
    for (size_t i = 0; i < count; ++i)
    {
        unsigned char p = Fold(x[i]), q = Fold(y[i]);
        if (p != q)
            return p < q;
    }
    return a.size() < b.size();
}

// The key keeps the spelling it was first stored with, even on replace. "Via" set to "a" and then
// "via" to "b" without replace leaves one entry, "Via" with "a,b".
void HeaderMap::Set(const CoreString& name, const CoreString& value, bool replace)
{
    Map::iterator found = m_Map.find(name);
    if (found == m_Map.end())
    {
        m_Map.emplace(CoreString(name, kMemWebRequest), CoreString(value, kMemWebRequest));
        return;
    }
    if (replace)
    {
        found->second = value;
        return;
    }
    found->second += ",";
    found->second.Append(value);
}

// Nothing is stored on an error. The order of checks decides which error is reported: a reserved
// name with a bad value returns the value error.
WebRequestError HeaderMap::SetChecked(const CoreString& name, const CoreString& value, bool replace)
{
    if (!IsValidHeaderName(name.data(), name.size()))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    if (!IsValidHeaderValue(value.data(), value.size()))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    if (IsReservedHeaderName(name.data(), name.size()))
        return kWebErrorCannotOverrideSystemHeaders;
    Set(name, value, replace);
    return kWebErrorOK;
}

// The pointer refers to the stored value. Adding other names leaves it valid, but erasing this
// entry or clearing the map does not.
const CoreString* HeaderMap::Find(const CoreString& name) const
{
    Map::const_iterator found = m_Map.find(name);
    return found != m_Map.end() ? &found->second : nullptr;
}

// Each pass finds the next colon, then cuts the name before it and the value after it. For
// "HTTP/1.1 200 OK\r\nETag: x\r\n" the line end at 16 moves lineStart to 17, the colon is at 21,
// and "ETag" is stored with "x".
void HeaderMap::ParseLines(const char* bytes, size_t length)
{
    bool blank = true;
    for (size_t i = 0; i < length && blank; ++i)
        blank = bytes[i] == ' ' || bytes[i] == '\t' || IsLineEnd(bytes[i]);
    if (blank)
        return;
    size_t position = 0;
    while (position < length)
    {
        size_t lineStart = position;
        size_t colon = length;
        for (size_t i = position; i < length; ++i)
        {
            if (bytes[i] == ':')
            {
                colon = i;
                break;
            }
            // Moving the start past each line end met before the colon is what drops a status line
            // or other line without one.
            if (IsLineEnd(bytes[i]))
                lineStart = i + 1;
        }
        if (colon == length)
            return;
        size_t valueStart = colon + 1;
        // Stops at a line end, so a header with nothing after its colon gets an empty value and
        // does not swallow the next line.
        while (valueStart < length && (bytes[valueStart] == ' ' || bytes[valueStart] == '\t'))
            ++valueStart;
        size_t valueEnd = valueStart;
        while (valueEnd < length && !IsLineEnd(bytes[valueEnd]))
            ++valueEnd;
        CoreString name(bytes + lineStart, CoreString::size_type(colon - lineStart), kMemWebRequest);
        CoreString value(bytes + valueStart, CoreString::size_type(valueEnd - valueStart), kMemWebRequest);
        Set(name, value, value.empty());
        while (valueEnd < length && IsLineEnd(bytes[valueEnd]))
            ++valueEnd;
        position = valueEnd;
    }
}
