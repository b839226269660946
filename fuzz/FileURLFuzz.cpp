// The local path of a "file://" URL that a script hands the download object,
// against a plain model: the scheme (any case), an optional "localhost", then
// an absolute path up to the first '?' or '#', each "%XX" escape decoded;
// refused when the path is missing or decodes to a zero byte. An accepted
// path, written again with every byte after its leading '/' escaped, reads
// back the same.

#include <string>

#include "Runtime/Web/WWW.h"
#include "fuzz/FuzzSupport.h"

namespace
{
int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

bool StartsNoCase(const std::string& text, size_t at, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i)
    {
        if (at + i >= text.size())
            return false;
        const char c = text[at + i];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != prefix[i])
            return false;
    }
    return true;
}

bool ModelPath(const std::string& url, std::string& path)
{
    if (!StartsNoCase(url, 0, "file://"))
        return false;
    size_t at = 7;
    if (StartsNoCase(url, at, "localhost/"))
        at += 9;
    if (at >= url.size() || url[at] != '/')
        return false;
    for (size_t i = at; i < url.size() && url[i] != '?' && url[i] != '#'; ++i)
    {
        char c = url[i];
        if (c == '%' && i + 2 < url.size() && Hex(url[i + 1]) >= 0 && Hex(url[i + 2]) >= 0)
        {
            c = char(Hex(url[i + 1]) * 16 + Hex(url[i + 2]));
            i += 2;
        }
        if (c == '\0')
            return false;
        path += c;
    }
    return true;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The URL arrives as a C string: it ends at its first zero byte.
    std::string url(reinterpret_cast<const char*>(data), size);
    url = url.substr(0, url.find('\0'));
    std::string expected;
    const bool modelAccepts = ModelPath(url, expected);
    CoreString path;
    const bool accepted = GetLocalPathFromFileURL(url.c_str(), path);
    FUZZ_CHECK(accepted == modelAccepts);
    FUZZ_CHECK(std::string(path.c_str(), path.size()) == (accepted ? expected : std::string()));
    if (accepted)
    {
        FUZZ_CHECK(!path.empty() && path[0] == '/');
        static const char kDigits[] = "0123456789ABCDEF";
        // The leading '/' stays literal: it starts the path.
        std::string escaped = "file:///";
        for (size_t i = 1; i < expected.size(); ++i)
        {
            const unsigned char c = static_cast<unsigned char>(expected[i]);
            escaped += std::string("%") + kDigits[c >> 4] + kDigits[c & 15];
        }
        CoreString again;
        FUZZ_CHECK(GetLocalPathFromFileURL(escaped.c_str(), again));
        FUZZ_CHECK(again == path);
    }
    return 0;
}
