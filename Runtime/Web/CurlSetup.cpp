/*
 * Ties libcurl's process-wide set-up to a count of users, and works out the proxy for a transfer.
 * Set-up has two triggers, a first user arriving while the library is open or the library opening
 * with users already counted, and both run under the one lock that guards the count and the flag.
 * For proxies, ChooseCurlProxy gathers settings without touching libcurl, and SetupCurlProxy then
 * prints them and applies them to the handle.
 */
#include "Runtime/Web/CurlSetup.h"

#include <cstdlib>
#include <cstring>
#include <openssl/ssl.h>
#include <string>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Web/CurlLibrary.h"
#include "Runtime/Web/WebPlatformServices.h"

namespace
{
// A function-local static is built on first use, so the lock also works for a caller that runs
// during static initialisation.
Mutex& UsersLock()
{
    static Mutex lock;
    return lock;
}
int32_t s_Users = 0;

void StartOpenSSL(void*)
{
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

// OpenSSL 3 frees its state at process exit; nothing is left to remove.
void StopOpenSSL(void*) {}

const StaticRegistration s_OpenSSL("OpenSSL", &StartOpenSSL, &StopOpenSSL);

// Picks the plain http proxy out of a system list. "https=b:81;http=a:80" gives "a:80", since
// "http=" does not match inside "https="; "a:80;b:81" gives "a:80"; "https=b:81" alone gives an
// empty string.
CoreString SystemProxy(const CoreString& list)
{
    size_t entry = list.Find("http=");
    if (entry != CoreString::npos)
    {
        size_t start = entry + 5;
        size_t end = list.Find(';', start);
        return CoreString(list.c_str() + start, CoreString::size_type((end == CoreString::npos ? list.size() : end) - start));
    }
    if (list.Find('=') != CoreString::npos)
        return CoreString();
    size_t end = list.Find(';');
    return CoreString(list.c_str(), CoreString::size_type(end == CoreString::npos ? list.size() : end));
}
// Whether libcurl's global set-up ran and was not cleaned up since; under
// the users lock.
bool s_SetUp = false;
} // namespace

bool InitCurl()
{
    if (s_SetUp)
        return true;
    s_SetUp = true;
    if (Curl().globalInit(CURL_GLOBAL_ALL) != CURLE_OK)
    {
        ORVEX_ERROR("Unable to initialize curl");
        return false;
    }
    return true;
}

void AddCurlUser()
{
    Mutex::AutoLock lock(UsersLock());
    // The open check comes first because InitCurl calls Curl(), which on opening the library calls
    // SetUpOpenedCurl, and that takes this same lock. With the library closed the user is only
    // counted, and SetUpOpenedCurl does the set-up later.
    if (s_Users++ == 0 && IsCurlOpen())
        InitCurl();
}

void RemoveCurlUser()
{
    Mutex::AutoLock lock(UsersLock());
    // The first test ignores a removal at zero, so the count never goes negative. The s_SetUp test
    // skips the clean-up, and the Curl() call with it, when users came and went before the library
    // opened.
    if (s_Users > 0 && --s_Users == 0 && s_SetUp)
    {
        Curl().globalCleanup();
        s_SetUp = false;
    }
}

void SetUpOpenedCurl()
{
    Mutex::AutoLock lock(UsersLock());
    if (s_Users > 0)
        InitCurl();
}

int32_t GetCurlUserCount()
{
    Mutex::AutoLock lock(UsersLock());
    return s_Users;
}

const char* GetWebRequestUserAgent()
{
    // Built once and kept, so the returned pointer stays valid after the call. LIBCURL_VERSION is
    // a string literal from the headers compiled against, not a value asked of the loaded library.
    static const std::string text =
        std::string("OrvexPlayer/") + kPlayerEngineVersion + " (OrvexWebRequest/1.0, libcurl/" LIBCURL_VERSION ")";
    return text.c_str();
}

const char* GetLegacyDownloadUserAgent()
{
    static const std::string text = std::string("OrvexPlayer/") + kPlayerEngineVersion + " (www.orvex.invalid)";
    return text.c_str();
}

CoreString MaskProxyCredentials(const CoreString& proxy)
{
    size_t start = proxy.Find("://");
    start = start == CoreString::npos ? 0 : start + 3;
    size_t at = proxy.Find('@', start);
    size_t slash = proxy.Find('/', start);
    if (at == CoreString::npos || (slash != CoreString::npos && slash < at))
        return proxy;
    CoreString masked(proxy.c_str(), CoreString::size_type(start));
    masked += "***";
    masked.Append(proxy.c_str() + at, CoreString::size_type(proxy.size() - at));
    return masked;
}

CurlProxySettings ChooseCurlProxy(const char* url)
{
    CurlProxySettings settings;
    if (url == nullptr || BeginsWithCaseInsensitive(url, "file://"))
        return settings;
    // This does not return early: a no-proxy list can go together with a proxy from either source
    // below.
    if (const char* noProxy = std::getenv("ORVEX_NOPROXY"))
    {
        settings.setNoProxy = true;
        settings.noProxy = noProxy;
        settings.consoleLines.push_back(
            FormatString("Setting up noproxy from ORVEX_NOPROXY environment variable. Setting to: %s\n", noProxy));
    }
    // A variable that is set wins even when its value is empty, and the system list is then not
    // asked.
    if (const char* proxy = std::getenv("ORVEX_PROXYSERVER"))
    {
        settings.setProxy = true;
        settings.proxy = proxy;
        settings.consoleLines.push_back(
            FormatString("Setting up proxyserver from ORVEX_PROXYSERVER environment variable. Setting to: %s\n",
                         MaskProxyCredentials(settings.proxy).c_str()));
        return settings;
    }
    CoreString list;
    const WebPlatformServices& services = GetWebPlatformServices();
    if (services.getProxyList == nullptr || !services.getProxyList(list))
        return settings;
    CoreString chosen = SystemProxy(list);
    if (!chosen.empty())
    {
        settings.setProxy = true;
        settings.proxy = chosen;
    }
    return settings;
}

void SetupCurlProxy(CURL* easy, const char* url)
{
    CurlProxySettings settings = ChooseCurlProxy(url);
    // Each line goes through "%s" because it contains environment text, where a percent sign must
    // not act as a format.
    for (const CoreString& line : settings.consoleLines)
        ConsolePrintf("%s", line.c_str());
    if (settings.setNoProxy)
        Curl().easySetopt(easy, CURLOPT_NOPROXY, settings.noProxy.c_str());
    // libcurl copies string options, so the local settings may go away when this returns.
    if (settings.setProxy)
        Curl().easySetopt(easy, CURLOPT_PROXY, settings.proxy.c_str());
}
