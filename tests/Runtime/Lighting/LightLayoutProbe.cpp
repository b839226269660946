// The probe of the outside light layout check (light_layout_check.py).
//
//   light-layout-probe write <description> <file>
//     wraps objects laid out elsewhere into a serialized file: each line of
//     the description is "<path id> <class id> <type tree blob, hex>
//     <object bytes, hex>"; every object gets a type record of its own with
//     that tree, and its bytes are written as given.
//   light-layout-probe load <file> <colour space> <path id>...
//     reads each object through the player's serialized-file reader (the
//     stored tree leads a converting read) into a new object of its class,
//     with the active colour space answered as given, and prints
//     "<path id> <field> <value>" lines of what the light or render settings
//     hold.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "tests/Support/SerializedFileProbe.h"

namespace
{
// Runs one of two commands from main, which turns the command's result and the final object
// cleanup into the exit code. Write collects types and objects in memory and creates the output
// once all lines have parsed. Load handles one object at a time: look up its class, produce,
// reset, read, print, destroy. Errors go to stderr, so stdout carries only value lines. The colour
// space sits in a static because the provider callback takes no arguments.
int s_ColorSpace = kGammaColorSpace;
int ProbeColorSpace()
{
    return s_ColorSpace;
}

// Turns two digits into one byte, so "0aff" gives 10 and 255. Empty text succeeds with no bytes;
// an odd length fails before the output is touched. After a bad pair the output holds the bytes
// decoded so far, so callers must not use it on failure.
bool FromHex(const std::string& text, std::vector<uint8_t>& out)
{
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2)
    {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        // strtol stops at the first character it can't use. For "1g" it ends after one digit, and
        // this comparison rejects the pair.
        if (end != pair.c_str() + 2)
            return false;
        out.push_back(uint8_t(value));
    }
    return true;
}

bool Write(const char* description, const char* output)
{
    std::ifstream in(description);
    if (!in)
    {
        std::fprintf(stderr, "error: %s: not readable\n", description);
        return false;
    }
    SerializedFileWriter writer;
    std::string line;
    while (std::getline(in, line))
    {
        // Blank lines are allowed anywhere, including at the end of the description.
        if (line.empty())
            continue;
        std::istringstream fields(line);
        int64_t pathID = 0;
        int32_t classID = 0;
        std::string treeHex, dataHex;
        // Fields are split at whitespace. If one is absent the stream fails, which the check below
        // turns into an error, so an object without bytes can't be described.
        fields >> pathID >> classID >> treeHex >> dataHex;
        std::vector<uint8_t> blob;
        WrittenTypeRecord record;
        record.classID = classID;
        record.hasTree = true;
        const uint8_t* cursor = nullptr;
        // The order matters: the hex is decoded only if all fields were read, and the cursor is
        // set only once the blob is known to hold bytes. ReadBlob gets the blob's end as its
        // limit.
        if (!fields || !FromHex(treeHex, blob) || blob.empty() ||
            !(cursor = blob.data(), record.tree.ReadBlob(cursor, blob.data() + blob.size(), false)))
        {
            std::fprintf(stderr, "error: bad description line for path id %" PRId64 "\n", pathID);
            return false;
        }
        WrittenObject object;
        object.pathID = pathID;
        // Taken before the record is appended, so it is the index the record is about to get: 0
        // for the first object, 1 for the second. Moving it below the push would point each object
        // at the wrong type.
        object.type = int32_t(writer.types.size());
        if (!FromHex(dataHex, object.bytes))
            return false;
        writer.types.push_back(record);
        writer.objects.push_back(object);
    }
    // Reached only when every line was good, so a bad description writes no output.
    return writer.WriteToFile(output);
}

void PrintColor(int64_t pathID, const char* name, const ColorRGBAf& c)
{
    // Nine significant digits are enough to get the exact 32-bit float back from the text, so
    // values can be compared without rounding loss.
    std::printf("%" PRId64 " %s %.9g %.9g %.9g %.9g\n", pathID, name, c.r, c.g, c.b, c.a);
}

// Prints the light's shared data record directly. A reader of the output relies on the field names
// and on the order of values within a line.
void PrintLight(int64_t pathID, const Light& light)
{
    const LightRenderData& d = light.GetLightData();
    std::printf("%" PRId64 " type %d\n", pathID, d.m_Type);
    PrintColor(pathID, "color", d.m_Color);
    std::printf("%" PRId64 " intensity %.9g\n", pathID, d.m_Intensity);
    std::printf("%" PRId64 " range %.9g\n", pathID, d.m_Range);
    std::printf("%" PRId64 " spotAngle %.9g\n", pathID, d.m_SpotAngle);
    std::printf("%" PRId64 " cookieSize %.9g\n", pathID, d.m_CookieSize);
    // Seven values on one line: three integers first, then the four floats.
    std::printf("%" PRId64 " shadows %d %d %d %.9g %.9g %.9g %.9g\n", pathID, d.m_Shadows.type,
                d.m_Shadows.resolution, d.m_Shadows.customResolution, d.m_Shadows.strength, d.m_Shadows.bias,
                d.m_Shadows.normalBias, d.m_Shadows.nearPlane);
    std::printf("%" PRId64 " drawHalo %d\n", pathID, int(d.m_DrawHalo));
    std::printf("%" PRId64 " bakingOutput %d %d %d\n", pathID, d.m_BakingOutput.probeOcclusionLightIndex,
                d.m_BakingOutput.occlusionMaskChannel, d.m_BakingOutput.lightmappingMask);
    std::printf("%" PRId64 " renderMode %d\n", pathID, d.m_RenderMode);
    // Printed unsigned, so a mask with all 32 bits set reads 4294967295 and not -1.
    std::printf("%" PRId64 " cullingMask %u\n", pathID, d.m_CullingMask.m_Bits);
    std::printf("%" PRId64 " lightmapping %d\n", pathID, d.m_Lightmapping);
    std::printf("%" PRId64 " areaSize %.9g %.9g\n", pathID, d.m_AreaSize.x, d.m_AreaSize.y);
    std::printf("%" PRId64 " bounceIntensity %.9g\n", pathID, d.m_BounceIntensity);
    std::printf("%" PRId64 " colorTemperature %.9g\n", pathID, d.m_ColorTemperature);
    std::printf("%" PRId64 " useColorTemperature %d\n", pathID, int(d.m_UseColorTemperature));
}

// Goes through the getters, so the lines show what the settings report after loading.
void PrintRenderSettings(int64_t pathID, const RenderSettings& s)
{
    std::printf("%" PRId64 " fog %d\n", pathID, int(s.GetFogEnabled()));
    PrintColor(pathID, "fogColor", s.GetFogColor());
    std::printf("%" PRId64 " fogMode %d\n", pathID, s.GetFogMode());
    std::printf("%" PRId64 " fogDensity %.9g\n", pathID, s.GetFogDensity());
    std::printf("%" PRId64 " linearFogStart %.9g\n", pathID, s.GetLinearFogStart());
    std::printf("%" PRId64 " linearFogEnd %.9g\n", pathID, s.GetLinearFogEnd());
    PrintColor(pathID, "ambientSkyColor", s.GetAmbientSkyColor());
    PrintColor(pathID, "ambientEquatorColor", s.GetAmbientEquatorColor());
    PrintColor(pathID, "ambientGroundColor", s.GetAmbientGroundColor());
    std::printf("%" PRId64 " ambientIntensity %.9g\n", pathID, s.GetAmbientIntensity());
    std::printf("%" PRId64 " ambientMode %d\n", pathID, s.GetAmbientMode());
    std::printf("%" PRId64 " haloStrength %.9g\n", pathID, s.GetHaloStrength());
    std::printf("%" PRId64 " flareStrength %.9g\n", pathID, s.GetFlareStrength());
    std::printf("%" PRId64 " flareFadeSpeed %.9g\n", pathID, s.GetFlareFadeSpeed());
    std::printf("%" PRId64 " reflectionIntensity %.9g\n", pathID, s.GetReflectionIntensity());
    std::printf("%" PRId64 " reflectionBounces %d\n", pathID, s.GetReflectionBounces());
}

bool Load(const char* input, int colorSpace, char** pathIDs, int count)
{
    // Set before the provider is installed and before the first object is read, so a query during
    // loading already gets the requested answer.
    s_ColorSpace = colorSpace;
    SetActiveColorSpaceProvider(&ProbeColorSpace);
    // The file is given back with Release, on the failed open as well as at the end.
    SerializedFile* file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    if (file->OpenForRead(input, nullptr, 7168, 2, 0) != kSerializedFileOpened)
    {
        std::fprintf(stderr, "error: %s: not readable\n", input);
        file->Release();
        return false;
    }
    bool ok = true;
    for (int i = 0; i < count; ++i)
    {
        const int64_t pathID = std::strtoll(pathIDs[i], nullptr, 10);
        const SerializedTypeRecord* record = file->GetTypeRecordOfObject(pathID);
        // An id that isn't in the file and a class the program doesn't know both end as a null
        // type, so one check covers them.
        const RuntimeTypeRecord* type = record != nullptr ? FindTypeByPersistentTypeID(record->classID) : nullptr;
        if (type == nullptr)
        {
            std::fprintf(stderr, "error: no object %s of a known class\n", pathIDs[i]);
            // A bad id doesn't stop the run: the remaining ids are still printed, and the exit
            // code reports the failure.
            ok = false;
            continue;
        }
        Object* object = Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        // Comes before the read, so a field the stored data doesn't set keeps its reset value
        // instead of being undefined.
        object->Reset();
        bool converted = false;
        const TypeTree* stored = nullptr;
        // Reports through its out parameter whether the stored tree led to a converting read; the
        // next line prints that for each object.
        ReadSerializedObject(*file, pathID, false, false, &stored, &converted, *object);
        std::printf("%" PRId64 " converted %d\n", pathID, int(converted));
        // An object of another known class is still read, but gives only its "converted" line.
        if (object->IsDerivedFrom(Light::GetTypeStatic()))
            PrintLight(pathID, *static_cast<Light*>(object));
        else if (object->IsDerivedFrom(RenderSettings::GetTypeStatic()))
            PrintRenderSettings(pathID, *static_cast<RenderSettings*>(object));
        // Each object lives for one round, so none is left over when main cleans up the object
        // model.
        DestroyAndFreeObject(object);
    }
    // Released only after the last object has been read from it.
    file->Release();
    SetActiveColorSpaceProvider(nullptr);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartFileProbe())
        return 1;
    bool ok = false;
    // Four arguments: program name, command, description and output file.
    if (argc == 4 && std::strcmp(argv[1], "write") == 0)
        ok = Write(argv[2], argv[3]);
    else if (argc >= 4 && std::strcmp(argv[1], "load") == 0)
        ok = Load(argv[2], std::atoi(argv[3]), argv + 4, argc - 4);
    else
        std::fprintf(stderr, "usage: light-layout-probe write <description> <file> | load <file> <colour space> "
                             "<path id>...\n");
    // The cleanup stands first in the condition, so it runs even after a failed command. Exit code
    // 0 needs both a cleanup result of 0 and a successful command.
    return CleanupObjectModel() == 0 && ok ? 0 : 1;
}
