/*
 * Maps built-in shader parameter names to table indices and back. Going from index to name reads
 * the plain name arrays, while going from name to index is a binary search in sorted copies that
 * also hold the aliases and array names. There are four separate index spaces, so an index means
 * something only with the family of functions it came from: orvex_MatrixV is 1 among the matrices
 * and 2 among the per-draw matrices. A string's position in its array is its index, and the alias
 * and array lists repeat those positions as numbers, so they must change together.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// Stands in for a name when the index is out of range, so the name functions return a printable
// string and not null.
const char* const kNoName = "<noninit>";

// Inserting or removing an entry shifts all later ones, and with them the numbers in
// kVectorAliases and kVectorArrays. A list shorter than kBuiltinVectorCount would still compile,
// but would end in null names that the sort cannot compare. _LightColor0, at 35, is a different
// parameter from orvex_LightColor0, at 0.
const char* const kVectorNames[kBuiltinVectorCount] = {
    "orvex_LightColor0", "orvex_LightColor1", "orvex_LightColor2", "orvex_LightColor3", "orvex_LightColor4",
    "orvex_LightColor5", "orvex_LightColor6", "orvex_LightColor7", "orvex_LightPosition0", "orvex_LightPosition1",
    "orvex_LightPosition2", "orvex_LightPosition3", "orvex_LightPosition4", "orvex_LightPosition5",
    "orvex_LightPosition6", "orvex_LightPosition7", "orvex_SpotDirection0", "orvex_SpotDirection1",
    "orvex_SpotDirection2", "orvex_SpotDirection3", "orvex_SpotDirection4", "orvex_SpotDirection5",
    "orvex_SpotDirection6", "orvex_SpotDirection7", "orvex_LightAtten0", "orvex_LightAtten1", "orvex_LightAtten2",
    "orvex_LightAtten3", "orvex_LightAtten4", "orvex_LightAtten5", "orvex_LightAtten6", "orvex_LightAtten7",
    "orvex_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "orvex_WorldTransformParams", "_ProjectionParams", "_ScreenParams", "_ZBufferParams",
    "orvex_OrthoParams", "_LightPositionRange", "orvex_Ambient", "orvex_LightmapFade", "orvex_OcclusionMaskSelector",
    "orvex_ProbesOcclusion", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData", "orvex_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar", "orvex_ShadowSplitSpheres0",
    "orvex_ShadowSplitSpheres1", "orvex_ShadowSplitSpheres2", "orvex_ShadowSplitSpheres3", "orvex_ShadowSplitSqRadii",
    "orvex_ShadowCascadeScales", "orvex_ShadowFadeCenterAndType", "orvex_ShadowColor", "orvex_LODFade",
    "orvex_LightmapST", "orvex_DynamicLightmapST", "orvex_SHAr", "orvex_SHAg", "orvex_SHAb", "orvex_SHBr", "orvex_SHBg",
    "orvex_SHBb", "orvex_SHC", "_Time", "_SinTime", "_CosTime", "_PiTime", "orvex_DeltaTime", "orvex_4LightPosX0",
    "orvex_4LightPosY0", "orvex_4LightPosZ0", "orvex_4LightAtten0", "orvex_FogStart", "orvex_FogEnd",
    "orvex_FogDensity", "orvex_FogColor", "orvex_FogParams", "orvex_CameraWorldClipPlanes0",
    "orvex_CameraWorldClipPlanes1", "orvex_CameraWorldClipPlanes2", "orvex_CameraWorldClipPlanes3",
    "orvex_CameraWorldClipPlanes4", "orvex_CameraWorldClipPlanes5", "orvex_AmbientSky", "orvex_AmbientEquator",
    "orvex_AmbientGround", "orvex_IndirectSpecColor", "orvex_SpecCube0_HDR", "orvex_SpecCube0_BoxMax",
    "orvex_SpecCube0_BoxMin", "orvex_SpecCube0_ProbePosition", "orvex_SpecCube1_HDR", "orvex_SpecCube1_BoxMax",
    "orvex_SpecCube1_BoxMin", "orvex_SpecCube1_ProbePosition", "orvex_BillboardNormal", "orvex_BillboardTangent",
    "orvex_BillboardCameraParams", "orvex_ProbeVolumeMin", "orvex_ProbeVolumeSizeInv", "orvex_ProbeVolumeParams",
    "orvex_StereoEyeIndex",
    // The space keeps every shader name from matching this one.
    "orvex LightIndicesOffsetAndCount"};

// The four shadow matrices must stay next to each other at 6 to 9, because the array name
// orvex_WorldToShadow covers four indices counted from 6.
const char* const kMatrixNames[kBuiltinMatrixCount] = {"glstate_matrix_projection",
                                                       "orvex_MatrixV",
                                                       "orvex_MatrixInvV",
                                                       "orvex_MatrixVP",
                                                       "orvex_WorldToCamera",
                                                       "orvex_CameraToWorld",
                                                       "orvex_WorldToShadow0",
                                                       "orvex_WorldToShadow1",
                                                       "orvex_WorldToShadow2",
                                                       "orvex_WorldToShadow3",
                                                       "orvex_LightmapMatrix",
                                                       "orvex_Projector",
                                                       "orvex_ProjectorDistance",
                                                       "orvex_ProjectorClip",
                                                       "orvex_GUIClipTextureMatrix",
                                                       "orvex_WorldToLight",
                                                       "orvex_CameraProjection",
                                                       "orvex_CameraInvProjection",
                                                       "orvex_ProbeVolumeWorldToObject"};

// Textures have no alias list, so two spellings are two parameters: gray is 3 and grey is 4,
// grayscaleRamp is 5 and greyscaleRamp is 6.
const char* const kTextureNames[kBuiltinTextureCount] = {"white",
                                                         "black",
                                                         "red",
                                                         "gray",
                                                         "grey",
                                                         "grayscaleRamp",
                                                         "greyscaleRamp",
                                                         "bump",
                                                         "blackCube",
                                                         "lightmap",
                                                         "orvex_Lightmap",
                                                         "orvex_LightmapInd",
                                                         "orvex_ShadowMask",
                                                         "orvex_DynamicLightmap",
                                                         "orvex_DynamicDirectionality",
                                                         "orvex_DynamicNormal",
                                                         "_DitherMaskLOD",
                                                         "_DitherMaskLOD2D",
                                                         "orvex_RandomRotation16",
                                                         "orvex_NHxRoughness",
                                                         "orvex_SpecCube0",
                                                         "orvex_SpecCube1",
                                                         "orvex_ProbeVolumeSH"};

// The order must match the BuiltinPerDrawMatrix enum, whose values are used as positions here:
// kPerDrawMatrixProjection is 4, the place of glstate_matrix_projection.
const char* const kPerDrawMatrixNames[kBuiltinPerDrawMatrixCount] = {
    "orvex_ObjectToWorld", "orvex_WorldToObject",       "orvex_MatrixV",
    "orvex_MatrixInvV",    "glstate_matrix_projection", "orvex_MatrixVP"};

// A searchable name and the index it resolves to. Several entries may share an index; the text is
// not copied, so it has to outlive the table, as string literals do.
struct NameEntry
{
    const char* name;
    int32_t index;
};

// A name without a number that stands for a run of consecutive parameters.
struct ArrayName
{
    const char* name;
    int32_t firstIndex;
    int32_t size;
};

// The vector table keeps eight lights per property, so light n sits at n, 8 + n, 16 + n and 24 +
// n. The spot direction of light 2 is therefore 16 + 2 = 18.
const NameEntry kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},        {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},      {"glstate_light0_spotDirection", 16},
    {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18}, {"glstate_light3_spotDirection", 19},
    {"glstate_light0_attenuation", 24},   {"glstate_light1_attenuation", 25},   {"glstate_light2_attenuation", 26},
    {"glstate_light3_attenuation", 27}};

// Each run has to cover consecutive numbered names of kVectorNames. orvex_CameraWorldClipPlanes
// starts at 87 and takes 6 entries, so it ends at 92, the name with the suffix 5.
const ArrayName kVectorArrays[] = {{"orvex_LightColor", 0, 8},
                                   {"orvex_LightPosition", 8, 8},
                                   {"orvex_SpotDirection", 16, 8},
                                   {"orvex_LightAtten", 24, 8},
                                   {"_ShadowOffsets", 47, 4},
                                   {"orvex_ShadowSplitSpheres", 55, 4},
                                   {"orvex_CameraWorldClipPlanes", 87, 6}};

// An alias can stand for an array as well: _World2Shadow and _World2Shadow0 both resolve to 6, and
// since array sizes are kept by index, the size found through either is 4.
const NameEntry kMatrixAliases[] = {
    {"_World2Shadow", 6},          {"_World2Shadow0", 6},      {"_World2Shadow1", 7},      {"_World2Shadow2", 8},
    {"_World2Shadow3", 9},         {"orvex_World2Shadow", 6},  {"orvex_World2Shadow0", 6}, {"orvex_World2Shadow1", 7},
    {"orvex_World2Shadow2", 8},    {"orvex_World2Shadow3", 9}, {"_WorldToCamera", 4},      {"_CameraToWorld", 5},
    {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15},      {"_Projector", 11},         {"_ProjectorDistance", 12},
    {"_ProjectorClip", 13}};

const ArrayName kMatrixArrays[] = {{"orvex_WorldToShadow", 6, 4}};

const NameEntry kPerDrawAliases[] = {{"_Object2World", 0}, {"_World2Object", 1}};

// Has to hold the largest table, as Build appends without checking. The vectors need 113 names, 16
// aliases and 7 array names, which is 136 of the 145 places.
constexpr int kMaxEntries = kBuiltinVectorCount + 32;

// One table: the names with their aliases and array names, sorted by bytes.
struct SortedTable
{
    // Only the first count entries are filled, sorted and searched.
    NameEntry entries[kMaxEntries];
    int32_t count = 0;
    // Indexed by parameter index and not by position in entries, so sorting leaves it valid. The
    // vector count is the longest of the four tables, hence enough for each.
    int16_t arraySizes[kBuiltinVectorCount] = {};

    // Expects an empty table and runs once per table, because it appends at count. A list whose
    // count is 0 may be null.
    void Build(const char* const* names, int32_t nameCount, const NameEntry* aliases, int32_t aliasCount,
               const ArrayName* arrays, int32_t arrayCount)
    {
        for (int32_t i = 0; i < nameCount; ++i)
        {
            entries[count++] = {names[i], i};
            // Every parameter starts as a single value; the array loop then overwrites the first
            // index of each run, so it has to come later.
            arraySizes[i] = 1;
        }
        for (int32_t i = 0; i < aliasCount; ++i)
            entries[count++] = aliases[i];
        for (int32_t i = 0; i < arrayCount; ++i)
        {
            entries[count++] = {arrays[i].name, arrays[i].firstIndex};
            // Only the first index of a run gets the size. For orvex_LightPosition, index 8 holds
            // 8 while 9 to 15 keep 1.
            arraySizes[arrays[i].firstIndex] = static_cast<int16_t>(arrays[i].size);
        }
        // Must use the same strcmp order as the search in Find. Names within one table have to
        // differ, since the order of equal names after std::sort is not defined.
        std::sort(entries, entries + count,
                  [](const NameEntry& a, const NameEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    }

    bool Find(const char* name, int32_t& outIndex) const
    {
        if (name == nullptr)
            return false;
        const NameEntry* end = entries + count;
        // Gives the first entry that does not sort before the name, which for an unknown name is
        // its neighbour or the end. Looking up orvex_LightColor9 among the vectors lands on
        // orvex_LightPosition, so the equality test below is what rejects it.
        const NameEntry* found = std::lower_bound(
            entries, end, name, [](const NameEntry& e, const char* n) { return std::strcmp(e.name, n) < 0; });
        if (found == end || std::strcmp(found->name, name) != 0)
            return false;
        outIndex = found->index;
        return true;
    }
};

// The tables are kept apart because the same name can occur in two of them with different indices,
// as glstate_matrix_projection does with 0 and 4.
struct BuiltinTables
{
    SortedTable vectors;
    SortedTable matrices;
    SortedTable textures;
    SortedTable perDraw;

    BuiltinTables()
    {
        vectors.Build(kVectorNames, kBuiltinVectorCount, kVectorAliases, std::size(kVectorAliases), kVectorArrays,
                      std::size(kVectorArrays));
        matrices.Build(kMatrixNames, kBuiltinMatrixCount, kMatrixAliases, std::size(kMatrixAliases), kMatrixArrays,
                       std::size(kMatrixArrays));
        textures.Build(kTextureNames, kBuiltinTextureCount, nullptr, 0, nullptr, 0);
        perDraw.Build(kPerDrawMatrixNames, kBuiltinPerDrawMatrixCount, kPerDrawAliases, std::size(kPerDrawAliases),
                      nullptr, 0);
    }
};

const BuiltinTables& Tables()
{
    // Being built by the first call, the tables are also ready for lookups made while other static
    // objects are still being constructed.
    static const BuiltinTables tables;
    return tables;
}

// N is deduced from the array, so the range check follows the length of the table passed in.
template<size_t N>
const char* NameAt(const char* const (&names)[N], int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? names[index] : kNoName;
}

// The count is needed because arraySizes has the vector table's length in every table: index 50
// lies inside the array for matrices too, but is no matrix and gives 0.
int32_t ArraySizeAt(const SortedTable& table, int32_t count, int32_t index)
{
    return index >= 0 && index < count ? table.arraySizes[index] : 0;
}
} // namespace

// Returns the main name even when the index was found through an alias: glstate_light0_position
// gives 8, and 8 gives orvex_LightPosition0.
const char* BuiltinVectorParamName(int32_t index)
{
    return NameAt(kVectorNames, index);
}

const char* BuiltinMatrixParamName(int32_t index)
{
    return NameAt(kMatrixNames, index);
}

const char* BuiltinTextureParamName(int32_t index)
{
    return NameAt(kTextureNames, index);
}

const char* BuiltinPerDrawMatrixParamName(int32_t index)
{
    return NameAt(kPerDrawMatrixNames, index);
}

// The index alone does not tell an array name from its first element, as orvex_LightColor and
// orvex_LightColor0 both give 0.
bool FindBuiltinVectorParam(const char* name, int32_t& outIndex)
{
    return Tables().vectors.Find(name, outIndex);
}

bool FindBuiltinMatrixParam(const char* name, int32_t& outIndex)
{
    return Tables().matrices.Find(name, outIndex);
}

bool FindBuiltinTextureParam(const char* name, int32_t& outIndex)
{
    return Tables().textures.Find(name, outIndex);
}

// The result belongs with BuiltinPerDrawMatrixParamName only: _World2Object gives 1, which in the
// matrix table is orvex_MatrixV.
bool FindBuiltinPerDrawMatrixParam(const char* name, int32_t& outIndex)
{
    return Tables().perDraw.Find(name, outIndex);
}

// For example, orvex_ShadowSplitSpheres is found at 55, where the size is 4, while 56 gives 1 and
// 113 gives 0.
int32_t GetBuiltinVectorArraySize(int32_t index)
{
    return ArraySizeAt(Tables().vectors, kBuiltinVectorCount, index);
}

int32_t GetBuiltinMatrixArraySize(int32_t index)
{
    return ArraySizeAt(Tables().matrices, kBuiltinMatrixCount, index);
}
