#include "Kits/Win32/Win32Internet.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Core/Utilities/Utf8.h"

namespace win32
{
namespace
{
// HOST:PORT of a proxy variable's value.
std::string HostAndPort(const char* value)
{
    std::string text(value);
    size_t scheme = text.find("://");
    if (scheme != std::string::npos)
        text.erase(0, scheme + 3);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}
} // namespace

bool GetCurrentUserProxyList(std::vector<uint16_t>& list)
{
    std::string text;
    const char* http = std::getenv("http_proxy");
    const char* https = std::getenv("https_proxy");
    if (http != nullptr && *http != '\0')
        text += "http=" + HostAndPort(http);
    if (https != nullptr && *https != '\0')
    {
        if (!text.empty())
            text += ";";
        text += "https=" + HostAndPort(https);
    }
    list.clear();
    if (text.empty())
        return false;
    list.resize(text.size());
    const UTF8* from = reinterpret_cast<const UTF8*>(text.data());
    UTF16* to = list.data();
    ConvertUTF8ToUTF16(&from, from + text.size(), &to, to + list.size(), true);
    list.resize(static_cast<size_t>(to - list.data()));
    return true;
}
} // namespace win32
