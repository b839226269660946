// A collector's or configuration server's answer as the services' transport
// parses it: the status is the error text's leading number when there is an
// error text, else the status line's or 200; success is exactly 200 to 204;
// every stored header name is upper-cased and every value is one line.
//
// Input: the download's error text, a zero byte, then the raw response
// header text (without a zero byte: no error text and the whole input as
// header text).

#include <cstdint>
#include <string>

#include "Runtime/Web/Services/ServiceHttpRequest.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string error = zero == std::string::npos ? std::string() : input.substr(0, zero);
    const std::string headers = zero == std::string::npos ? input : input.substr(zero + 1);
    int32_t status = -1;
    ServiceHeaderMap parsed;
    const ServiceRequestOutcome outcome =
        ParseServiceResponse(CoreString(error.data(), CoreString::size_type(error.size())),
                             CoreString(headers.data(), CoreString::size_type(headers.size())), status, parsed);
    FUZZ_CHECK(status >= 0);
    FUZZ_CHECK((outcome == kServiceOutcomeSuccess) == (status >= 200 && status <= 204));
    FUZZ_CHECK(outcome == kServiceOutcomeSuccess || outcome == kServiceOutcomeFailure);
    if (!error.empty() && (error[0] < '0' || error[0] > '9'))
        FUZZ_CHECK(status == 0);
    for (const ServiceHeaderMap::value_type& header : parsed)
    {
        for (size_t i = 0; i < header.first.size(); ++i)
            FUZZ_CHECK(header.first[i] < 'a' || header.first[i] > 'z');
        const std::string value(header.second.c_str(), header.second.size());
        FUZZ_CHECK(value.find('\n') == std::string::npos);
    }
    return 0;
}

// The seeds: answers the services meet (an unchanged configuration with its
// tag, a refused post, a transfer error, a redirect followed by its target).
void SeedServiceResponse(const std::filesystem::path& folder)
{
    using namespace std::string_literals;
    const struct
    {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"not-modified", "\0HTTP/1.1 304 Not Modified\r\n\r\nETag: \"v7\"\r\n\r\n"s},
        {"unavailable", "503 Service Unavailable\r\0HTTP/1.1 503 Service Unavailable\r\n\r\n"s},
        {"no-connection", "Couldn't connect to server\0"s},
        {"redirected", "HTTP/1.1 301 Moved\r\n\r\nLocation: /c\r\n\r\nHTTP/1.1 200 OK\r\n\r\nContent-Length: 2\r\n\r\n"},
    };
    for (const auto& seed : seeds)
        FuzzSeed(folder, "service_response", seed.name, FuzzBytes(seed.bytes));
}
FUZZ_SEEDS(SeedServiceResponse)
