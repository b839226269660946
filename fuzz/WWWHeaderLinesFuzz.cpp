// Response header lines through the legacy download's header rule, each line
// in a buffer of its own size as libcurl hands it over: the capacity a line
// asks for never passes the reservation limit unless it was there already,
// a "Content-Length" reserves only what it states, the raw text stays within
// its limit and grows by the line and "\r\n", and the status test answers
// nothing or the first line's text after its first space, beginning with a
// number above 399.
//
// Input: the bytes of a response head; each "\n" ends a line (a last line
// without one is handed over as it is).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Web/WWWCurl.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Support/LoopbackHttpServer.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    std::string raw;
    size_t capacity = 0;
    size_t start = 0;
    while (start < size)
    {
        size_t end = start;
        while (end < size && text[end] != '\n')
            ++end;
        end = end < size ? end + 1 : end;
        std::vector<char> line(text + start, text + end);
        const WWWRules::HeaderLine read = WWWRules::ReadHeaderLine(line.data(), line.size(), capacity, raw.size());
        FUZZ_CHECK(read.fits == (raw.size() + line.size() + 2 <= WWWRules::kMaxHeaderText));
        if (!read.fits)
            break;
        FUZZ_CHECK(read.capacity == capacity || (read.hasLength && read.capacity == read.length));
        FUZZ_CHECK(read.capacity <= WWWRules::kMaxReserve || read.capacity == capacity);
        capacity = read.capacity;
        raw.append(line.begin(), line.end());
        raw += "\r\n";
        std::vector<char> whole(raw.begin(), raw.end());
        const CoreString error = WWWRules::StatusError(whole.data(), whole.size());
        if (!error.empty())
        {
            const std::string first = raw.substr(0, raw.find('\n'));
            const size_t space = first.find(' ');
            FUZZ_CHECK(raw.compare(0, 4, "HTTP") == 0 && space != std::string::npos);
            FUZZ_CHECK(first.compare(space + 1, std::string::npos, error.c_str(), error.size()) == 0 ||
                       error.size() == 4096);
            uint64_t code = 0;
            for (size_t i = 0; i < error.size() && error[i] >= '0' && error[i] <= '9'; ++i)
                code = std::min<uint64_t>(code * 10 + uint64_t(error[i] - '0'), 1000);
            FUZZ_CHECK(code > 399);
        }
        start = end;
    }
    return 0;
}

// The seeds: response heads the loopback server of the tests writes, the
// lengths and statuses the download reads among them.
void SeedWWWHeaderLines(const std::filesystem::path& folder)
{
    testsupport::LoopbackHttpServer server;
    testsupport::HttpRoute fixed;
    fixed.body = std::string(300, 'b');
    fixed.headers = {"X-Pad:   a  ", "Content-Type: text/plain"};
    server.SetRoute("/fixed", fixed);
    testsupport::HttpRoute open;
    open.kind = testsupport::HttpRoute::kNoLength;
    open.headers = {"Content-Length: 200000000"};
    open.body = "short";
    server.SetRoute("/claims", open);
    server.SetRedirect("/moved", 301, "/missing");
    server.Fetch({"/fixed", "/claims", "/moved", "/missing"});
    const std::vector<std::string> heads = server.Responses();
    for (size_t i = 0; i < heads.size(); ++i)
    {
        const std::string name = "response-" + std::to_string(i);
        FuzzSeed(folder, "www_header_lines", name.c_str(), FuzzBytes(heads[i]));
    }
    // A redirect's head followed by the next response's, as libcurl hands
    // both to one download.
    if (heads.size() == 4)
        FuzzSeed(folder, "www_header_lines", "redirect-then-404", FuzzBytes(heads[2] + heads[3]));
}
FUZZ_SEEDS(SeedWWWHeaderLines)
