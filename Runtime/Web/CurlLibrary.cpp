#include "Runtime/Web/CurlLibrary.h"

#include <atomic>
#include <mutex>

#include "Runtime/Core/Utilities/SystemLibrary.h"
#include "Runtime/Web/CurlSetup.h"

namespace
{
// What every entry answers without the library.
CURLcode NoGlobalInit(long) { return CURLE_FAILED_INIT; }
void NoGlobalCleanup() {}
CURL* NoEasyInit() { return nullptr; }
CURLcode NoEasySetopt(CURL*, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode NoEasyGetinfo(CURL*, CURLINFO, ...) { return CURLE_FAILED_INIT; }
CURLcode NoEasyPerform(CURL*) { return CURLE_FAILED_INIT; }
void NoEasyCleanup(CURL*) {}
curl_slist* NoSlistAppend(curl_slist*, const char*) { return nullptr; }
void NoSlistFreeAll(curl_slist*) {}
CURLU* NoUrl() { return nullptr; }
CURLUcode NoUrlSet(CURLU*, CURLUPart, const char*, unsigned int) { return CURLUE_OUT_OF_MEMORY; }
CURLUcode NoUrlGet(const CURLU*, CURLUPart, char**, unsigned int) { return CURLUE_OUT_OF_MEMORY; }
void NoUrlCleanup(CURLU*) {}
void NoFree(void*) {}

// The initialisers are positional and must follow the member order of CurlEntryPoints.
const CurlEntryPoints kMissing = {&NoGlobalInit, &NoGlobalCleanup, &NoEasyInit,     &NoEasySetopt, &NoEasyGetinfo,
                                  &NoEasyPerform, &NoEasyCleanup,  &NoSlistAppend, &NoSlistFreeAll, &NoUrl,
                                  &NoUrlSet,     &NoUrlGet,        &NoUrlCleanup,  &NoFree};

CurlEntryPoints s_Entries = kMissing;
std::atomic<bool> s_Open{false};

void Open()
{
    SystemLibrary library("libcurl.so.4", "libcurl");
    // Binding goes into a local copy that is published only when Finish succeeds, so callers never
    // get a mix of real and failing entries.
    CurlEntryPoints entries = kMissing;
    library.Bind("curl_global_init", entries.globalInit);
    library.Bind("curl_global_cleanup", entries.globalCleanup);
    library.Bind("curl_easy_init", entries.easyInit);
    library.Bind("curl_easy_setopt", entries.easySetopt);
    library.Bind("curl_easy_getinfo", entries.easyGetinfo);
    library.Bind("curl_easy_perform", entries.easyPerform);
    library.Bind("curl_easy_cleanup", entries.easyCleanup);
    library.Bind("curl_slist_append", entries.slistAppend);
    library.Bind("curl_slist_free_all", entries.slistFreeAll);
    library.Bind("curl_url", entries.url);
    library.Bind("curl_url_set", entries.urlSet);
    library.Bind("curl_url_get", entries.urlGet);
    library.Bind("curl_url_cleanup", entries.urlCleanup);
    library.Bind("curl_free", entries.free);
    if (!library.Finish())
        return;
    s_Entries = entries;
    // The release store comes after the table is written, so a thread that reads true with acquire
    // also sees the bound entries.
    s_Open.store(true, std::memory_order_release);
}

std::once_flag s_Once;
} // namespace

const CurlEntryPoints& Curl()
{
    bool opened = false;
    std::call_once(s_Once, [&opened] {
        Open();
        opened = true;
    });
    // Only the call that ran Open gets here with opened set. The set-up runs outside call_once
    // because a nested Curl() call in there would wait on itself.
    if (opened && s_Open.load(std::memory_order_acquire))
        SetUpOpenedCurl();
    return s_Entries;
}

bool IsCurlOpen()
{
    return s_Open.load(std::memory_order_acquire);
}
