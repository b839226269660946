// The data folder's "app.info" against a plain model: the company and the
// product are the first two lines (a "\r" before the line end dropped), and
// they are accepted only when both are non-empty and hold no "/", "\\", ".."
// or control character, so that the log folder built from them stays under
// the local-low folder.

#include <algorithm>
#include <string>

#include "Platform/Windows/PlayerShell.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
std::string ModelLine(const std::string& text, size_t& cursor)
{
    size_t end = text.find('\n', cursor);
    if (end == std::string::npos)
        end = text.size();
    std::string line = text.substr(cursor, end - cursor);
    cursor = end < text.size() ? end + 1 : end;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool ModelAccepts(const std::string& line)
{
    if (line.empty() || line.find("..") != std::string::npos)
        return false;
    for (unsigned char c : line)
    {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t cursor = 0;
    std::string company = ModelLine(text, cursor);
    std::string product = ModelLine(text, cursor);

    CoreString parsedCompany;
    CoreString parsedProduct;
    bool accepted = ParseAppInfo(text.data(), text.size(), parsedCompany, parsedProduct);
    FUZZ_CHECK(accepted == (ModelAccepts(company) && ModelAccepts(product)));
    FUZZ_CHECK(std::string(parsedCompany.c_str(), parsedCompany.size()) == company);
    FUZZ_CHECK(std::string(parsedProduct.c_str(), parsedProduct.size()) == product);
    if (accepted)
    {
        std::string folder = "/base/" + company + "/" + product;
        FUZZ_CHECK(folder.find("/..") == std::string::npos);
        FUZZ_CHECK(std::count(folder.begin(), folder.end(), '/') == 3);
    }
    return 0;
}

// The seeds (SeedSupport.h).
void SeedAppInfo(const std::filesystem::path& folder)
{
    // app_info: the text of the data folder's "app.info".
    FuzzSeed(folder, "app_info", "two-lines", FuzzBytes("Company\nGame\n"));
    FuzzSeed(folder, "app_info", "crlf", FuzzBytes("Orvex Technologies\r\nMy Game"));
    FuzzSeed(folder, "app_info", "parent-step", FuzzBytes("Company\n../../etc\n"));
}
FUZZ_SEEDS(SeedAppInfo)
