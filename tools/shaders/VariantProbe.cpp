// variant-probe: the variant a request selects, for tables read from stdin,
// one case per line:
//   <request>|<variant>;<variant>;...|<excluded>;<excluded>;...
// each set a comma-separated list of keyword indices 0..255, "-" for the
// empty set; an empty field is an empty list.
// Prints, per case, the index of the chosen variant (-1 for none).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Shaders/ShaderProgram.h"

namespace
{
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

ShaderKeywordBits ParseSet(const std::string& text)
{
    ShaderKeywordBits bits;
    if (text.empty() || text == "-")
        return bits;
    for (const std::string& keyword : Split(text, ','))
        bits.Enable(std::atoi(keyword.c_str()) & (kMaxShaderKeywords - 1));
    return bits;
}

std::vector<ShaderKeywordBits> ParseSets(const std::string& text)
{
    std::vector<ShaderKeywordBits> sets;
    if (text.empty())
        return sets;
    for (const std::string& set : Split(text, ';'))
        sets.push_back(ParseSet(set));
    return sets;
}
} // namespace

int main()
{
    char line[65536];
    while (std::fgets(line, sizeof(line), stdin) != nullptr)
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const std::vector<std::string> fields = Split(text, '|');
        if (fields.size() != 3)
        {
            std::fprintf(stderr, "variant-probe: a case is <request>|<variants>|<excluded>\n");
            return 2;
        }
        const ShaderKeywordBits request = ParseSet(fields[0]);
        const std::vector<ShaderKeywordBits> variants = ParseSets(fields[1]);
        dynamic_array<ShaderKeywordBits> excluded(kMemTempAlloc);
        for (const ShaderKeywordBits& set : ParseSets(fields[2]))
            excluded.push_back(set);
        std::printf("%d\n", FindBestMatchingVariant(request, variants.data(), uint32_t(variants.size()), &excluded));
    }
    return 0;
}
