#pragma once

// libcurl's entry points, opened on first use instead of linked: the library
// and the thirty-odd libraries it depends on (TLS, compression, name
// lookups, directory access) would add several milliseconds of the dynamic
// loader's relocations to every launch, also of games that never transfer
// anything. The first call to Curl() opens "libcurl.so.4" (local scope) and
// binds every entry; when it cannot be opened, or lacks an entry, it logs
// "Unable to load libcurl: <reason>" once and every entry answers a failure
// (null handles and lists, CURLE_FAILED_INIT, CURLUE_OUT_OF_MEMORY). Once
// open, libcurl's global set-up runs if users are counted (CurlSetup.h).
// Thread-safe: the binding happens once.

#include <curl/curl.h>

struct CurlEntryPoints
{
    CURLcode (*globalInit)(long flags);
    void (*globalCleanup)();
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL* easy, CURLoption option, ...);
    CURLcode (*easyGetinfo)(CURL* easy, CURLINFO info, ...);
    CURLcode (*easyPerform)(CURL* easy);
    void (*easyCleanup)(CURL* easy);
    curl_slist* (*slistAppend)(curl_slist* list, const char* text);
    void (*slistFreeAll)(curl_slist* list);
    CURLU* (*url)();
    CURLUcode (*urlSet)(CURLU* parsed, CURLUPart part, const char* text, unsigned int flags);
    CURLUcode (*urlGet)(const CURLU* parsed, CURLUPart part, char** text, unsigned int flags);
    void (*urlCleanup)(CURLU* parsed);
    void (*free)(void* memory);
};

const CurlEntryPoints& Curl();
// Whether a call to Curl() opened the library (never opens it).
bool IsCurlOpen();
