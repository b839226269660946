// Response header lines as a server sends them, cut into header callbacks at
// fuzzed places: every stored name holds no ':', CR or LF, every stored value
// no CR or LF and no leading space or tab; and the request-header validators
// read the same bytes without reading past them.
//
// Input: one byte n (low 3 bits: cut count), n cut bytes (each a fraction of
// the text, /255), then the text.

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Web/HeaderMap.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Support/LoopbackHttpServer.h"

namespace
{
bool Holds(const CoreString& text, const char* bytes)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (std::strchr(bytes, text.data()[i]) != nullptr && text.data()[i] != '\0')
            return true;
    }
    return false;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t cuts = std::min<size_t>(data[0] & 7, size - 1);
    const uint8_t* text = data + 1 + cuts;
    const size_t length = size - 1 - cuts;
    std::vector<size_t> points;
    for (size_t i = 0; i < cuts; ++i)
        points.push_back(length * data[1 + i] / 255);
    std::sort(points.begin(), points.end());
    points.push_back(length);

    // Each piece in a buffer of its own size, so a read past it is seen.
    HeaderMap map;
    size_t start = 0;
    for (size_t end : points)
    {
        std::vector<char> piece(text + start, text + end);
        map.ParseLines(piece.data(), piece.size());
        start = end;
    }
    for (const HeaderMap::Map::value_type& header : map.Entries())
    {
        FUZZ_CHECK(!Holds(header.first, ":\r\n"));
        FUZZ_CHECK(!Holds(header.second, "\r\n"));
        FUZZ_CHECK(header.second.empty() || (header.second[0] != ' ' && header.second[0] != '\t'));
    }
    std::vector<char> whole(text, text + length);
    const bool name = IsValidHeaderName(whole.data(), whole.size());
    const bool value = IsValidHeaderValue(whole.data(), whole.size());
    // A valid name is a valid value too: printable, and the quote, escape
    // and comment bytes are among the separators it refuses.
    FUZZ_CHECK(!name || value);
    IsReservedHeaderName(whole.data(), whole.size());
    return 0;
}

// The seeds: response heads the loopback server of the tests writes.
void SeedHttpHeaderLines(const std::filesystem::path& folder)
{
    testsupport::LoopbackHttpServer server;
    testsupport::HttpRoute fixed;
    fixed.body = "body";
    fixed.headers = {"Set-Cookie: x=1", "Set-Cookie: y=2", "X-Pad:   a  ", "X-Empty:"};
    server.SetRoute("/fixed", fixed);
    testsupport::HttpRoute chunked = fixed;
    chunked.kind = testsupport::HttpRoute::kChunked;
    server.SetRoute("/chunked", chunked);
    server.SetRedirect("/moved", 302, "/fixed");
    server.Fetch({"/fixed", "/chunked", "/moved", "/missing"});
    const std::vector<std::string> heads = server.Responses();
    for (size_t i = 0; i < heads.size(); ++i)
    {
        const std::string name = "response-" + std::to_string(i);
        FuzzSeed(folder, "http_header_lines", name.c_str(), FuzzWith(0, FuzzBytes(heads[i])));
        // The same cut in three places.
        std::vector<uint8_t> cut = FuzzBytes(heads[i]);
        cut.insert(cut.begin(), {3, 40, 128, 200});
        FuzzSeed(folder, "http_header_lines", (name + "-cut").c_str(), cut);
    }
}
FUZZ_SEEDS(SeedHttpHeaderLines)
