/*
 * Writes a material's inputs as preset text and applies such text to a material again. GetPreset
 * emits one line per input; SetPreset walks the text with ReadPresetLine, picks attributes out
 * with ReadPresetAttribute and matches inputs by identifier and type. The written uid is not read
 * back. Lines that do not fit are skipped one by one, so a preset can apply in part.
 */
#include "Runtime/Procedural/ProceduralPresets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Procedural/ProceduralMaterial.h"

// Blank lines and the end of the text both give an empty string, so callers must test position to
// know when to stop. For "ab\ncd" the calls return "ab" with position 3, then "cd" with position
// 5.
std::string ReadPresetLine(const char* text, size_t length, size_t& position)
{
    if (position >= length)
        return std::string();
    const char* start = text + position;
    const void* feed = std::memchr(start, '\n', length - position);
    const size_t count = feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - start) : length - position;
    position += count + (feed != nullptr ? 1 : 0);
    return std::string(start, count);
}

size_t ReadPresetAttribute(const std::string& line, const char* name, std::vector<std::string>& values)
{
    values.clear();
    const size_t found = line.find(name);
    if (found == std::string::npos)
        return 0;
    size_t at = found + std::strlen(name);
    // The length test comes first so that the two index reads stay inside the line.
    if (line.size() - at < 3 || line[at] != '=' || line[at + 1] != '"')
        return 0;
    at += 2;
    std::string token;
    for (; at < line.size() && line[at] != '"'; ++at)
    {
        if (line[at] == ',')
        {
            values.push_back(token);
            token.clear();
        }
        else
            token.push_back(line[at]);
    }
    // An empty value after the last comma is not added: "1,,2" gives three values, "1,2," gives
    // two and an empty attribute none.
    if (!token.empty())
        values.push_back(token);
    return values.size();
}

namespace
{
// Truncated toward zero; values past the int range (and NaN, as 0) are
// bounded rather than converted out of range.
int TruncatedInteger(float value)
{
    // A double holds both int limits exactly, which a float cannot, so the comparisons below are
    // exact: -2.9 gives -2 and 3e9 gives 2147483647.
    const double v = std::trunc(static_cast<double>(value));
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

void AppendValueText(std::string& out, const SubstanceInput& input)
{
    const int32_t count = GetInternalTypeComponentCount(input.internalType);
    const bool integer = IsIntegerInternalType(input.internalType);
    // Large enough for the longest "%f" text of a float: sign, 39 digits, point and six decimals
    // make 47 characters.
    char number[64];
    for (int32_t c = 0; c < count; ++c)
    {
        if (c != 0)
            out += ',';
        const float value = input.value.scalar[c];
        if (integer)
            std::snprintf(number, sizeof(number), "%d", TruncatedInteger(value));
        else
            std::snprintf(number, sizeof(number), "%f", static_cast<double>(value));
        out += number;
    }
}
} // namespace

// Writes inputs that SetPreset will later pass over too, such as "$outputsize". Floats keep six
// decimals, so 0.0000001 is written as 0.000000 and does not survive a round trip.
CoreString ProceduralMaterial::GetPreset() const
{
    std::string out = "<sbspresets formatversion=\"1.0\" count=\"1\">\n";
    out += " <sbspreset pkgurl=\"pkg://";
    out += GetName();
    out += '/';
    out += GetName();
    out += "\" description=\"Exported from Orvex\" label=\"orvex\">\n";
    char number[32];
    for (const SubstanceInput& input : m_Data.inputs)
    {
        out += " <presetinput identifier=\"";
        out += input.name.c_str();
        out += "\" uid=\"";
        std::snprintf(number, sizeof(number), "%u", input.internalIdentifier);
        out += number;
        out += "\" type=\"";
        std::snprintf(number, sizeof(number), "%d", input.internalType);
        out += number;
        out += "\" value=\"";
        AppendValueText(out, input);
        out += "\"/>\n";
    }
    out += " </sbspreset>\n";
    out += "</sbspresets>\n";
    return CoreString(out.data(), out.size(), kMemSubstance);
}

bool ProceduralMaterial::SetPreset(const char* text, size_t length)
{
    if (ErrorIfFrozen("SetPreset"))
        return false;
    if (text == nullptr)
        return false;
    size_t position = 0;
    std::string line = ReadPresetLine(text, length, position);
    if (line.find("formatversion=\"1.0\"") == std::string::npos)
        return false;
    std::vector<std::string> identifier;
    std::vector<std::string> type;
    std::vector<std::string> values;
    // The closing tag is looked for in the line just handled, while position guards the next read,
    // so a last line without a line feed is still applied.
    while (position < length && line.find("/sbspreset") == std::string::npos)
    {
        line = ReadPresetLine(text, length, position);
        if (line.find("presetinput") == std::string::npos)
            continue;
        if (ReadPresetAttribute(line, "identifier", identifier) != 1)
            continue;
        // Points into identifier[0], which stays valid until SetProceduralVector because type and
        // values are read into vectors of their own.
        const char* key = identifier[0].c_str();
        const SubstanceInput* input = FindInput(key);
        if (input == nullptr || identifier[0] == "$normalformat" || identifier[0] == "$outputsize")
            continue;
        if (ReadPresetAttribute(line, "type", type) != 1)
            continue;
        const int typeValue = std::atoi(type[0].c_str());
        if (typeValue != input->internalType || typeValue == 5)
            continue;
        const int32_t count = GetInternalTypeComponentCount(input->internalType);
        // The test for a count below 1 must precede the cast, which would turn a negative count
        // into a huge size.
        if (count < 1 || ReadPresetAttribute(line, "value", values) != static_cast<size_t>(count))
            continue;
        float scalars[4];
        // Starting from the current values keeps the components the type does not use: with a
        // count of 2, the last two stay as they are.
        std::memcpy(scalars, input->value.scalar, sizeof(scalars));
        for (int32_t c = 0; c < count; ++c)
            scalars[c] = static_cast<float>(std::atof(values[c].c_str()));
        SetProceduralVector(key, scalars);
    }
    // Reached even when no line matched, so a valid first line alone queues a rebuild and returns
    // true.
    QueueRebuild();
    return true;
}
