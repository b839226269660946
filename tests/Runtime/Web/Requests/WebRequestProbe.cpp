// Sends a fixed set of requests through OrvexWebRequest to the server whose
// base URL is the argument, and prints per request its result code, response
// code and the SHA-256 of the body received:
//   <name> result <code> response <status> sha256 <hex>
// The scripting runtime is started with the engine assembly, whose
// WebRequestUtils.RedirectTo computes the redirect target.

#include <cstdio>
#include <openssl/evp.h>
#include <string>

#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/WebRequest.h"

namespace
{
std::string Sha256(const uint8_t* bytes, size_t count)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes, count, digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i)
    {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

void Send(const char* name, const std::string& url, int32_t method, const std::string* body, bool chunked)
{
    OrvexWebRequest* request = CreateWebRequest();
    request->SetUrl(CoreString(url.c_str()));
    request->SetMethod(method);
    request->SetChunkedTransfer(chunked);
    if (body != nullptr)
    {
        UploadHandlerRaw* upload = UploadHandlerRaw::Create(body->data(), static_cast<uint32_t>(body->size()));
        request->SetUploadHandler(upload);
        upload->Release();
    }
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    request->SetDownloadHandler(buffer);
    request->Begin();
    // The main thread's part of the frame: the background workers' queue.
    for (int i = 0; i < 10000 && !(request->IsDone() && request->GetReferenceCount() == 1); ++i)
    {
        GetBackgroundWorkerQueue()->ExecuteAll();
        ThreadSleep(0.002);
    }
    GetBackgroundWorkerQueue()->ExecuteAll();
    std::printf("%s result %d response %d sha256 %s\n", name, request->GetResult(), request->GetResponseCode(),
                Sha256(buffer->GetData(), buffer->GetLength()).c_str());
    buffer->Release();
    request->Release();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: web-request-probe <base url>\n");
        return 2;
    }
    dynamic_array<CoreString> assemblies;
    assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
    if (!LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)) ||
        g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), ORVEX_ENGINE_ASSEMBLY_PATH) ==
            nullptr)
    {
        std::fprintf(stderr, "web-request-probe: the scripting runtime did not start\n");
        return 1;
    }
    InitializeJobSystem();
    InitializeWebRequests();
    const std::string base = argv[1];
    const std::string thousand(1000, 'p');
    const std::string empty;
    const std::string put = "put body";
    Send("get", base + "/get", kWebRequestGet, nullptr, true);
    Send("post-chunked", base + "/post", kWebRequestPost, &thousand, true);
    Send("post-empty", base + "/empty", kWebRequestPost, &empty, false);
    Send("put", base + "/put", kWebRequestPut, &put, true);
    Send("post-redirected", base + "/redirect", kWebRequestPost, &thousand, false);
    ShutdownWebRequests();
    std::fflush(stdout);
    // The runtime's threads stay until the process ends (as the player's).
    std::_Exit(0);
}
