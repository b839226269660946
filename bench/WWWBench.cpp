// The legacy download against the loopback server of tests/Support in the
// same process, beside libcurl's easy interface used directly into a vector
// reserved to the body's final size (the floor):
//   - one 64 MiB GET with Content-Length: the body is reserved once and
//     copied once; target at most 1.1x the floor;
//   - one 64 MiB GET without it (the end of the connection ends the body):
//     the body grows by 1.5 x capacity + n; target at most 1.4x the floor.
//     The counter copiedMiB states the bytes the growth copies (each
//     reallocation moving all bytes so far, libcurl's 16 KiB writes), about
//     twice the body beside the floor's one copy.

#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <string>
#include <vector>

#include "Runtime/Web/WWWCurl.h"
#include "tests/Support/LoopbackHttpServer.h"

namespace
{
constexpr size_t kSize = 64u << 20;

testsupport::LoopbackHttpServer& Server()
{
    static testsupport::LoopbackHttpServer* server = [] {
        auto* made = new testsupport::LoopbackHttpServer();
        testsupport::HttpRoute sized;
        sized.body.assign(kSize, 'W');
        made->SetRoute("/sized", sized);
        testsupport::HttpRoute open = sized;
        open.kind = testsupport::HttpRoute::kNoLength;
        made->SetRoute("/open", open);
        return made;
    }();
    return *server;
}

size_t DownloadOnce(const std::string& url)
{
    WWW* download = WWW::Create(url.c_str(), nullptr, 0, WWWHeaders(kMemWebRequest), false, Hash128(), 0);
    const size_t size = download->GetSize();
    download->Release();
    return size;
}

size_t WriteIntoVector(char* bytes, size_t size, size_t count, void* user)
{
    std::vector<char>& out = *static_cast<std::vector<char>*>(user);
    out.insert(out.end(), bytes, bytes + size * count);
    return size * count;
}

size_t CurlOnce(const std::string& url)
{
    std::vector<char> out;
    out.reserve(kSize);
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

// The bytes the growth rule moves and writes for a body of kSize in 16 KiB
// writes.
double CopiedMiB()
{
    size_t capacity = 0;
    size_t length = 0;
    double copied = 0.0;
    const size_t piece = 16384;
    while (length < kSize)
    {
        const size_t grown = WWWRules::GrowCapacity(capacity, length, piece, 0);
        if (grown != capacity)
            copied += double(length);
        capacity = grown;
        length += piece;
        copied += double(piece);
    }
    return copied / double(1u << 20);
}

void Run(benchmark::State& state, const char* path, bool floor)
{
    const std::string url = Server().Url(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(floor ? CurlOnce(url) : DownloadOnce(url));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Get64MiBSized_WWW(benchmark::State& state)
{
    Run(state, "/sized", false);
}
BENCHMARK(BM_Get64MiBSized_WWW)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Get64MiBSized_Floor(benchmark::State& state)
{
    Run(state, "/sized", true);
}
BENCHMARK(BM_Get64MiBSized_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Get64MiBUnsized_WWW(benchmark::State& state)
{
    Run(state, "/open", false);
    state.counters["copiedMiB"] = CopiedMiB();
}
BENCHMARK(BM_Get64MiBUnsized_WWW)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Get64MiBUnsized_Floor(benchmark::State& state)
{
    Run(state, "/open", true);
}
BENCHMARK(BM_Get64MiBUnsized_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
