// gi-data <description.json> <output folder>
//
// Writes the GI data files of the described system ("iws.sse", "vis",
// "caw", "rsc.sse", "rgb", "ecm") and probe set ("rpc.sse", "pos"), named by
// their GUIDs in two-digit folders, into <output folder>; then each damaged
// variant into <output folder>/damaged/<kind>-<damage>-<block>/ under the
// same names; then <output folder>/manifest.json listing every file: kind,
// folder, name, tag, version, block lengths and damage.

#include <cstdio>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "tools/gi-data/GIDataWriter.h"

using giwriter::Damage;
using giwriter::Kind;

namespace
{
// Reads 32 hex characters as 16 bytes in text order, so "0a1f..." gives guid[0] = 0x0a and guid[1]
// = 0x1f. On a failed pair the bytes before it are already stored, so the guid is usable only when
// this returns true.
bool ParseGuid(const rapidjson::Value& value, uint8_t guid[16])
{
    // The length check keeps text + 2 * i inside the string for every i up to 15.
    if (!value.IsString() || value.GetStringLength() != 32)
        return false;
    const char* text = value.GetString();
    for (int i = 0; i < 16; ++i)
    {
        unsigned byte = 0;
        // The width of 2 stops each read after its own pair; without it %x would run on into the
        // digits that follow.
        if (std::sscanf(text + 2 * i, "%2x", &byte) != 1)
            return false;
        guid[i] = uint8_t(byte);
    }
    return true;
}

// Appends the numbers under key to out, flattening one level of nesting: [[1, 2, 3], [4, 5, 6]]
// and [1, 2, 3, 4, 5, 6] both give six values. A missing key or a value that is no array leaves
// out as it was, so an absent list is not an error.
template<class T>
void Numbers(const rapidjson::Value& object, const char* key, std::vector<T>& out)
{
    if (!object.IsObject() || !object.HasMember(key) || !object[key].IsArray())
        return;
    for (const rapidjson::Value& item : object[key].GetArray())
    {
        if (item.IsArray())
            for (const rapidjson::Value& inner : item.GetArray())
                out.push_back(T(inner.GetDouble()));
        else if (item.IsNumber())
            out.push_back(T(item.GetDouble()));
    }
}

// IsInt also turns away numbers written with a fraction, such as 3.0, and those outside 32 bits;
// these yield the fallback just like a missing key.
int32_t Int(const rapidjson::Value& object, const char* key, int32_t fallback = 0)
{
    return object.IsObject() && object.HasMember(key) && object[key].IsInt() ? object[key].GetInt() : fallback;
}

// Only the two GUIDs are required. Everything else is optional and falls back to a default or to
// what d already holds, so the caller passes a fresh description.
bool Describe(const std::string& text, giwriter::SystemDescription& d)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("system") ||
        !document.HasMember("probeSet"))
        return false;
    const rapidjson::Value& system = document["system"];
    const rapidjson::Value& probeSet = document["probeSet"];
    if (!system.HasMember("guid") || !ParseGuid(system["guid"], d.systemGuid) || !probeSet.HasMember("guid") ||
        !ParseGuid(probeSet["guid"], d.probeSetGuid))
        return false;
    // Any other shape than a two-element array leaves the width and height in d untouched.
    if (system.HasMember("outputSize") && system["outputSize"].IsArray() && system["outputSize"].Size() == 2)
    {
        d.outputWidth = system["outputSize"][0].GetInt();
        d.outputHeight = system["outputSize"][1].GetInt();
    }
    d.platform = Int(system, "platform", 1);
    Numbers(system, "inputPoints", d.points);
    d.clusters = Int(system, "clusters");
    d.visibilityBytes = Int(system, "visibilityBytes");
    if (system.HasMember("regionMap"))
    {
        d.regionWidth = Int(system["regionMap"], "width");
        d.regionHeight = Int(system["regionMap"], "height");
        Numbers(system["regionMap"], "values", d.regions);
    }
    if (system.HasMember("rgbx"))
    {
        d.rgbxWidth = Int(system["rgbx"], "width");
        d.rgbxHeight = Int(system["rgbx"], "height");
        Numbers(system["rgbx"], "texels", d.rgbx);
    }
    Numbers(probeSet, "positions", d.probes);
    return true;
}

// Builds one manifest object as JSON text. The strings are inserted without escaping, so folder
// and name must hold no quotes or backslashes.
std::string Entry(Kind kind, const std::string& folder, const std::string& name, const giwriter::WrittenFile& file,
                  Damage damage, int32_t block)
{
    std::string lengths;
    // The separator goes before every length but the first: 16 and 32 become "16, 32".
    for (int64_t length : file.blockLengths)
        lengths += (lengths.empty() ? "" : ", ") + std::to_string(length);
    char head[256];
    std::snprintf(head, sizeof(head), "{\"kind\": \"%s\", \"tag\": %u, \"version\": %d, \"size\": %zu, ",
                  giwriter::KindWord(kind), file.tag, file.version, file.bytes.size());
    return std::string(head) + "\"folder\": \"" + folder + "\", \"name\": \"" + name + "\", \"damage\": \"" +
           giwriter::DamageName(damage) + "\", \"block\": " + std::to_string(block) + ", \"blocks\": [" + lengths +
           "]}";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: gi-data <description.json> <output folder>\n");
        return 2;
    }
    std::string text;
    // A file that can't be opened leaves text empty, which Describe rejects as a parse error, so
    // both cases end in the same message below.
    if (FILE* in = std::fopen(argv[1], "rb"))
    {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
            text.append(buffer, got);
        std::fclose(in);
    }
    giwriter::SystemDescription d;
    if (!Describe(text, d))
    {
        std::fprintf(stderr, "error: %s is no system description\n", argv[1]);
        return 1;
    }
    const std::string output = argv[2];
    std::vector<std::string> entries;
    // Failed writes are gathered here rather than ending the run: the remaining files are still
    // tried, and the exit code becomes 1 at the end.
    bool ok = true;
    for (Kind kind : {Kind::kInputWorkspace, Kind::kVisibility, Kind::kClusterAlbedo, Kind::kSystemCore, Kind::kRgbx,
                      Kind::kRegionMap, Kind::kProbeSetCore, Kind::kProbePositions})
    {
        // The two probe kinds are named by the probe set's GUID, the other six by the system's.
        const bool probe = kind == Kind::kProbeSetCore || kind == Kind::kProbePositions;
        const std::string name = giwriter::FileName(probe ? d.probeSetGuid : d.systemGuid, kind);
        const giwriter::FileContent content = giwriter::ContentOf(d, kind);
        const giwriter::WrittenFile file = giwriter::Lay(content);
        ok &= giwriter::WriteFile(output, name, file.bytes);
        entries.push_back(Entry(kind, ".", name, file, Damage::kNone, 0));
        for (const auto& damage : giwriter::DamagesOf(kind))
        {
            const std::string folder = std::string("damaged/") + giwriter::KindWord(kind) + "-" +
                                       giwriter::DamageName(damage.first) + "-" + std::to_string(damage.second);
            // Each variant is laid out anew from the same undamaged content, so damages don't add
            // up from one variant to the next.
            const giwriter::WrittenFile damaged = giwriter::Lay(content, damage.first, damage.second);
            ok &= giwriter::WriteFile(output + "/" + folder, name, damaged.bytes);
            // The folder is recorded relative to the output folder, as "." is for the intact file.
            entries.push_back(Entry(kind, folder, name, damaged, damage.first, damage.second));
        }
    }
    std::string manifest = "{\"files\": [\n";
    // No comma follows the last entry, since JSON doesn't allow one there.
    for (size_t i = 0; i < entries.size(); ++i)
        manifest += "  " + entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
    manifest += "]}\n";
    ok &= giwriter::WriteFile(output, "manifest.json", std::vector<uint8_t>(manifest.begin(), manifest.end()));
    if (!ok)
    {
        std::fprintf(stderr, "error: could not write into %s\n", output.c_str());
        return 1;
    }
    std::printf("wrote %zu files into %s\n", entries.size(), output.c_str());
    return 0;
}
