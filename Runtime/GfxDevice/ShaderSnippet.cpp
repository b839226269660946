/*
 * Splits a program source in one forward pass: the text inside a stage's sections goes to the
 * result, the text around them to `rest`. The helpers decide where a marker's name ends and which
 * "#endif" closes its section, and the scan resumes after that "#endif".
 */
#include "Runtime/GfxDevice/ShaderSnippet.h"

namespace
{
constexpr std::string_view kIfdef = "#ifdef ";
// Also matches the start of "#ifdef" and "#ifndef", so one search finds all three openings.
constexpr std::string_view kIf = "#if";
constexpr std::string_view kEndif = "#endif";

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The position of the "#endif" that closes the level opened just before
// `from`, or npos when the source runs out first.
size_t FindClosingEndif(std::string_view source, size_t from)
{
    int depth = 1;
    size_t at = from;
    while (true)
    {
        const size_t endif = source.find(kEndif, at);
        if (endif == std::string_view::npos)
            return std::string_view::npos;
        // The nearer directive wins: in "#if A #endif #endif" the depth goes 1, 2, 1, 0 and the
        // second "#endif" is returned.
        const size_t open = source.find(kIf, at);
        if (open != std::string_view::npos && open < endif)
        {
            ++depth;
            at = open + kIf.size();
            continue;
        }
        if (--depth == 0)
            return endif;
        at = endif + kEndif.size();
    }
}
} // namespace

std::string ExtractShaderSnippet(std::string_view stage, std::string_view source, std::string* rest)
{
    std::string result;
    std::string marker(kIfdef);
    marker.append(stage);

    size_t restStart = 0; // after the previous section's "#endif"
    size_t search = 0;
    bool found = false;
    while (search < source.size())
    {
        const size_t at = source.find(marker, search);
        if (at == std::string_view::npos)
            break;
        const size_t nameEnd = at + marker.size();
        // A marker followed by more letters names a longer define.
        if (nameEnd >= source.size() || !IsSpace(source[nameEnd]))
        {
            search = nameEnd;
            continue;
        }
        const size_t endif = FindClosingEndif(source, nameEnd);
        // An unclosed section is not cut: restStart has not moved, so its marker and text end up
        // in `rest`.
        if (endif == std::string_view::npos)
            break;
        result.append(source.substr(nameEnd, endif - nameEnd));
        if (rest != nullptr)
            rest->append(source.substr(restStart, at - restStart));
        restStart = endif + kEndif.size();
        search = restStart;
        found = true;
    }
    if (rest != nullptr)
        rest->append(found ? source.substr(restStart) : source);
    return result;
}
