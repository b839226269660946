// Web requests against the loopback server of tests/Support in the same
// process, beside libcurl's easy interface used directly (the floor, as the
// requests' own transfer sets it up: a fresh easy handle per request, no
// proxy, the body written into a vector reserved to its size):
//   - one 64 MiB GET with Content-Length into DownloadHandlerBuffer (the
//     buffer handler copies once, as the write callback must); target at most
//     1.15x the floor;
//   - 1,000 sequential 1 KB GETs, each a fresh request; target at most 1.5x
//     the floor. The request's own rule adds two worker hand-offs (the step
//     runs) and the main-thread completion per request: HandOffs_Request
//     measures those alone (a handler that already has its content, so no
//     transfer runs), which gives their share.
// The bench drives player-loop order 15 (the background workers' main-thread
// queue) itself.

#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "tests/Support/LoopbackHttpServer.h"

namespace
{
constexpr size_t kLargeSize = 64u << 20;
constexpr int kSmallCount = 1000;

testsupport::LoopbackHttpServer& Server()
{
    static testsupport::LoopbackHttpServer* server = [] {
        if (!IsJobSystemCreated())
            InitializeJobSystem();
        InitializeWebRequests();
        auto* made = new testsupport::LoopbackHttpServer();
        testsupport::HttpRoute large;
        large.body.assign(kLargeSize, 'L');
        made->SetRoute("/large", large);
        testsupport::HttpRoute small;
        small.body.assign(1024, 's');
        made->SetRoute("/small", small);
        return made;
    }();
    return *server;
}

class Cached : public DownloadHandlerBuffer
{
public:
    WebRequestError OnRequestBegin() override { return kWebErrorOKCached; }
};

// One request through the engine, driving the main-thread queue until done.
size_t RequestOnce(const std::string& url, DownloadHandler* handler)
{
    OrvexWebRequest* request = CreateWebRequest();
    request->SetUrl(CoreString(url.c_str()));
    request->SetDownloadHandler(handler);
    request->Begin();
    while (!(request->IsDone() && request->GetReferenceCount() == 1))
    {
        GetBackgroundWorkerQueue()->ExecuteAll();
        std::this_thread::yield();
    }
    GetBackgroundWorkerQueue()->ExecuteAll();
    const size_t received = handler->GetReceivedBytes();
    request->Release();
    return received;
}

size_t WriteIntoVector(char* bytes, size_t size, size_t count, void* user)
{
    std::vector<char>& out = *static_cast<std::vector<char>*>(user);
    out.insert(out.end(), bytes, bytes + size * count);
    return size * count;
}

size_t CurlOnce(const std::string& url, size_t reserve)
{
    std::vector<char> out;
    out.reserve(reserve);
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteIntoVector);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return out.size();
}

void BM_Get64MiB_Request(benchmark::State& state)
{
    const std::string url = Server().Url("/large");
    for (auto _ : state)
    {
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        benchmark::DoNotOptimize(RequestOnce(url, buffer));
        buffer->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeSize));
}
BENCHMARK(BM_Get64MiB_Request)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Get64MiB_Floor(benchmark::State& state)
{
    const std::string url = Server().Url("/large");
    for (auto _ : state)
        benchmark::DoNotOptimize(CurlOnce(url, kLargeSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeSize));
}
BENCHMARK(BM_Get64MiB_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sequential1KGets_Request(benchmark::State& state)
{
    const std::string url = Server().Url("/small");
    for (auto _ : state)
    {
        for (int i = 0; i < kSmallCount; ++i)
        {
            DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
            benchmark::DoNotOptimize(RequestOnce(url, buffer));
            buffer->Release();
        }
    }
}
BENCHMARK(BM_Sequential1KGets_Request)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sequential1KGets_Floor(benchmark::State& state)
{
    const std::string url = Server().Url("/small");
    for (auto _ : state)
    {
        for (int i = 0; i < kSmallCount; ++i)
            benchmark::DoNotOptimize(CurlOnce(url, 1024));
    }
}
BENCHMARK(BM_Sequential1KGets_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 requests whose handler has the content: the step runs, their
// hand-offs and the main-thread completion alone.
void BM_HandOffs_Request(benchmark::State& state)
{
    const std::string url = Server().Url("/small");
    for (auto _ : state)
    {
        for (int i = 0; i < kSmallCount; ++i)
        {
            Cached* cached = ORVEX_NEW(Cached, kMemWebRequest);
            benchmark::DoNotOptimize(RequestOnce(url, cached));
            cached->Release();
        }
    }
}
BENCHMARK(BM_HandOffs_Request)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
