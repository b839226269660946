#pragma once

// The libcurl layer every transfer of the engine shares: the process-wide
// count of libcurl users (libcurl is initialised whenever the count rises
// from 0 and cleaned up when it falls to 0), the proxy rule, and the user
// agent texts. The library itself is opened by the first transfer or URL
// parse (CurlLibrary.h), not at start-up; a count that rises before that
// sets libcurl up as the library opens. OpenSSL is started once by the start-up table's "OpenSSL"
// entry (OpenSSL 3 keeps its own locks, so there is no lock table).
//
// The proxy rule, for a URL that is not "file://":
//   - ORVEX_NOPROXY set: its value becomes libcurl's no-proxy list;
//   - ORVEX_PROXYSERVER set: its value is the proxy;
//   - else the system's list (WebPlatformServices): the text after "http="
//     up to ";", or for a list without any "=" its first entry; a per-scheme
//     list without an http entry sets none.
// Each variable that is used prints its console line; a user name and
// password inside the proxy value print as "***@", libcurl gets them whole.
//
// Threading: the user count and libcurl's global set-up take one lock; the
// rule may run on any thread.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/CoreString.h"

typedef void CURL;

void AddCurlUser();
void RemoveCurlUser();
int32_t GetCurlUserCount();
// libcurl's global set-up, once until the count falls to 0 again (logs
// "Unable to initialize curl" when it fails); AddCurlUser calls it when the
// count rises from 0 with the library open, SetUpOpenedCurl when the library
// opens with users counted. Call with the users lock held.
bool InitCurl();
// Called once by Curl() right after the library opened.
void SetUpOpenedCurl();

// "OrvexPlayer/<engine version> (OrvexWebRequest/1.0, libcurl/<version>)".
const char* GetWebRequestUserAgent();
// The legacy download object's: "OrvexPlayer/<engine version>
// (www.orvex.invalid)", a reserved name that is never contacted.
const char* GetLegacyDownloadUserAgent();

struct CurlProxySettings
{
    bool setNoProxy = false;
    CoreString noProxy;
    bool setProxy = false;
    CoreString proxy;
    // What SetupCurlProxy prints, in order.
    std::vector<CoreString> consoleLines;
};

// The rule over the environment and the system's list; changes nothing.
CurlProxySettings ChooseCurlProxy(const char* url);
// The value with any "user:password@" shown as "***@".
CoreString MaskProxyCredentials(const CoreString& proxy);
// Prints the lines and sets CURLOPT_NOPROXY and CURLOPT_PROXY.
void SetupCurlProxy(CURL* easy, const char* url);
