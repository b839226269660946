/*
 * Keeps the realtime GI debug view: which renderer and lighting system are selected, one texture
 * showing the chosen GI data for that system, and its drawing. A single instance is made and
 * destroyed through the startup registration, and the runtime manager's entry point drives its
 * update. An update may first step the selection when cycling is on; it then rebuilds the texture
 * if the hash over type, counter and system GUID has changed, and finally passes it to the overlay
 * drawing. Selection works on a list rebuilt from the scene mapping at each step, so stored
 * indices are brought back into range before use. The texture is held as pointer plus instance ID,
 * and both are checked together before it is touched.
 */
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugDraw.h"
#include "Runtime/GI/Enlighten/GISystemTexture.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/EnlightenSceneMapping.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
GIDebugVisualisation* s_Debug = nullptr;
GIDebugClock s_Clock = nullptr;

// A clock set through SetGIDebugClock wins over the time manager. With neither, time stands at
// 0.0, so the cycle timer does not run out by itself.
double Now()
{
    if (s_Clock != nullptr)
        return s_Clock();
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
}

void CreateAtStartup(void*)
{
    CreateGIDebugVisualisation();
}

void DestroyAtShutdown(void*)
{
    DestroyGIDebugVisualisation();
}

const StaticRegistration s_Registration("GI", &CreateAtStartup, &DestroyAtShutdown);

const EnlightenSceneMapping* SceneMapping()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetSceneMapping() : nullptr;
}

Geo::GeoGuid KitGuidOf(const Hash128& hash)
{
    return Geo::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]};
}

// The live texture of the id (the object world may have dropped it).
Texture2D* LiveTexture(Texture2D* texture, int32_t instanceID)
{
    // The stored pointer is only compared with what the object map returns for the ID, not
    // dereferenced, so a pointer left over from a destroyed texture yields null instead of a read
    // of freed memory.
    return texture != nullptr && instanceID != 0 && FindObjectInInstanceIDMap(instanceID) == texture ? texture
                                                                                                     : nullptr;
}

// The chunk layout of a terrain whose first system has the GUID: its chunk
// counts and first system index; false for any other system.
struct ChunkLayout
{
    int32_t countX = 0;
    int32_t countY = 0;
    int32_t firstSystem = -1;
};
bool GetChunkLayout(const Hash128& systemGuid, ChunkLayout& layout)
{
    // May have written the counts into the layout even when it returns false, so callers use the
    // layout only after true.
    const EnlightenSceneMapping* mapping = SceneMapping();
    if (mapping == nullptr || !mapping->GetTerrainChunksOfSystem(systemGuid, layout.countX, layout.countY) ||
        layout.countX <= 0 || layout.countY <= 0)
        return false;
    layout.firstSystem = mapping->FindSystemIndex(systemGuid);
    // One past the last chunk system, so equality with the list size is still valid: 2 x 3 chunks
    // from system 5 give 11, and the list needs at least 11 systems. Callers index firstSystem + j
    // on the strength of this check. The 64-bit arithmetic keeps large counts from wrapping.
    const int64_t last = int64_t(layout.firstSystem) + int64_t(layout.countX) * layout.countY;
    return layout.firstSystem >= 0 && last <= int64_t(mapping->GetSystems().size());
}

// Reads a width x height block at (x, y) of the atlas texture: 32-bit
// texels, or float colours. False when the block leaves the texture.
bool ReadAtlasBlock(const Texture2D& atlas, int32_t x, int32_t y, int32_t width, int32_t height,
                    dynamic_array<ColorRGBA32>& texels)
{
    // The sums with x and y are made in 64 bits so that a huge offset cannot wrap and slip past
    // the bounds test.
    const int32_t atlasWidth = atlas.GetDataWidth();
    const int32_t atlasHeight = atlas.GetDataHeight();
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(x) + width > atlasWidth ||
        int64_t(y) + height > atlasHeight)
        return false;
    texels.resize_uninitialized(size_t(width) * size_t(height));
    // An RGBA32 atlas holds the texels as they are: its rows of the block
    // are copied straight from mip 0 of its pixels.
    const SharedTextureData* pixels = atlas.GetTextureData();
    // The direct copy relies on tightly packed rows of the atlas width, so the format, both
    // dimensions and the byte count must match before it is taken; anything else falls through to
    // the converting path below.
    if (pixels != nullptr && pixels->format == kTexFormatRGBA32 && pixels->width == atlasWidth &&
        pixels->height == atlasHeight &&
        pixels->data.size() >= size_t(atlasWidth) * size_t(atlasHeight) * sizeof(ColorRGBA32))
    {
        const uint8_t* base = pixels->data.data();
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(&texels[size_t(row) * size_t(width)],
                        base + ((size_t(y) + row) * size_t(atlasWidth) + size_t(x)) * sizeof(ColorRGBA32),
                        size_t(width) * sizeof(ColorRGBA32));
        return true;
    }
    // Any other format through the whole mip's 32-bit colours.
    dynamic_array<ColorRGBA32> whole(kMemTempAlloc);
    // Converts the complete mip into a temporary buffer even for a small block, which makes this
    // path much dearer than the direct copy. The block's rows are then picked out with the same
    // row offsets.
    whole.resize_uninitialized(size_t(atlasWidth) * size_t(atlasHeight));
    if (!atlas.GetPixels32(0, whole.data(), int32_t(whole.size())))
        return false;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(&texels[size_t(row) * size_t(width)], &whole[(size_t(y) + row) * size_t(atlasWidth) + size_t(x)],
                    size_t(width) * sizeof(ColorRGBA32));
    return true;
}

bool ReadAtlasBlock(const Texture2D& atlas, int32_t x, int32_t y, int32_t width, int32_t height,
                    dynamic_array<ColorRGBAf>& texels)
{
    // The float overload has the same bounds rule, but asks the texture for just the block, so no
    // whole-mip buffer is needed. The overload is chosen by the texel type of the caller's array.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(x) + width > atlas.GetDataWidth() ||
        int64_t(y) + height > atlas.GetDataHeight())
        return false;
    texels.resize_uninitialized(size_t(width) * size_t(height));
    return atlas.GetPixels(x, y, width, height, 0, 0, texels.data());
}

void WriteTexels(Texture2D& texture, const dynamic_array<ColorRGBA32>& texels)
{
    texture.SetAllPixels32(0, texels.data(), int64_t(texels.size()));
}

void WriteTexels(Texture2D& texture, const dynamic_array<ColorRGBAf>& texels)
{
    texture.SetPixels(0, 0, texture.GetDataWidth(), texture.GetDataHeight(), texels.data(), texels.size(), 0, 0);
}

// The output region (types 3 and 4) of the system in its atlas, a
// chunked terrain's chunks together.
template<class Texel>
bool ReadOutputRegion(EnlightenRuntimeManager& manager, const EnlightenSystemInformation& system, int32_t type,
                      int32_t& width, int32_t& height, dynamic_array<Texel>& texels)
{
    // The atlas is looked up by the manager's system hash, which is derived from the GUID and is
    // not the GUID itself. Output 0 carries irradiance, output 1 the other type.
    const Texture2D* atlas = manager.GetSystemOutputTexture(manager.GetSystemHash(system.inputSystemHash),
                                                            type == kGITextureIrradiance ? 0 : 1);
    if (atlas == nullptr)
        return false;
    ChunkLayout chunks;
    if (GetChunkLayout(system.inputSystemHash, chunks))
    {
        // On entry the size is that of one system; on return it is that of the whole region, which
        // the caller needs for the texture. Neighbouring chunks share their border texel in the
        // atlas: 4 chunks of width 17 cover (17 - 1) * 4 + 1 = 65 columns, not 68.
        width = (width - 1) * chunks.countX + 1;
        height = (height - 1) * chunks.countY + 1;
    }
    return ReadAtlasBlock(*atlas, system.atlasOffsetX, system.atlasOffsetY, width, height, texels);
}

Texture2D* MakeFilledTexture(int32_t width, int32_t height, int32_t type, const auto& texels)
{
    // The texel array must hold width * height entries in row order. The WriteTexels overload
    // follows from its element type, so 32-bit and float builds share this one helper. The caller
    // owns the returned texture.
    Texture2D* texture = BuildSystemTexture(width, height, type);
    if (texture == nullptr)
        return nullptr;
    WriteTexels(*texture, texels);
    texture->ApplyFromScript(false, false);
    return texture;
}
} // namespace

GIDebugVisualisation* GetGIDebugVisualisation()
{
    return s_Debug;
}

bool HasGIDebugVisualisation()
{
    return s_Debug != nullptr;
}

void CreateGIDebugVisualisation()
{
    // A second call keeps the existing instance together with its selection and texture.
    if (s_Debug == nullptr)
        s_Debug = ORVEX_NEW_ALIGNED(GIDebugVisualisation, kMemGI, 16);
}

void DestroyGIDebugVisualisation()
{
    ORVEX_DELETE(s_Debug, kMemGI);
    s_Debug = nullptr;
}

void SetGIDebugClock(GIDebugClock clock)
{
    s_Clock = clock;
}

bool EnlightenRuntimeManager::HasGIDebugVisualisation() const
{
    return ::HasGIDebugVisualisation();
}

void EnlightenRuntimeManager::GetGIDebugVisualisation(Object&)
{
    // Despite its name this runs one update, including the drawing, and returns nothing; without
    // an instance it does nothing.
    if (GIDebugVisualisation* debug = ::GetGIDebugVisualisation())
        debug->UpdateDebugVisualisation(this);
}

GIDebugVisualisationControl* EnlightenRuntimeManager::GetGIDebugVisualisationControl()
{
    return ::GetGIDebugVisualisation();
}

void ResetGIDebugVisualisation(GIDebugVisualisation& debug)
{
    debug.Reset();
}

GIDebugVisualisation::~GIDebugVisualisation()
{
    DestroyDebugTexture();
}

void GIDebugVisualisation::DestroyDebugTexture()
{
    // A texture the object world has already dropped is not destroyed a second time; only the
    // stored pointer and ID are cleared. Clearing both makes repeated calls harmless.
    if (Texture2D* texture = LiveTexture(m_DebugTexture, m_DebugTextureID))
        DestroyAndFreeObject(texture);
    m_DebugTexture = nullptr;
    m_DebugTextureID = 0;
}

void GIDebugVisualisation::Reset()
{
    // The hash has to go together with the texture. If it stayed, the next refresh would find it
    // equal, return early and leave the view without a texture.
    m_ContentHash = Hash128();
    DestroyDebugTexture();
}

void GIDebugVisualisation::SetCycleMode(bool on)
{
    // Only a real change of mode drops the selection and the texture. Switching on while already
    // on keeps the index, but still restarts the period and selects the entry at that index again.
    if (on != m_CycleMode)
    {
        m_SelectedIndex = 0;
        m_SelectedRenderer = 0;
        m_ContentHash = Hash128();
        DestroyDebugTexture();
        m_SelectedSystem = Hash128();
    }
    m_CycleMode = on;
    if (on)
    {
        m_NextCycleTime = Now() + m_CyclePeriod;
        // An offset of 0 selects the entry at the current index, so after a change of mode the
        // first listed entry shows at once instead of after a full period.
        SelectByOffset(0);
    }
}

void GIDebugVisualisation::BuildDebugSystemList(GIDebugSystemList& out)
{
    out.clear();
    const EnlightenSceneMapping* mapping = SceneMapping();
    if (mapping == nullptr)
        return;
    const dynamic_array<EnlightenRendererInformation>& renderers = mapping->GetRenderers();
    const dynamic_array<EnlightenSystemInformation>& systems = mapping->GetSystems();
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        const EnlightenRendererInformation& entry = renderers[i];
        int32_t firstSystem = -1;
        // The chunks of one terrain have several entries in the renderer list. Without this
        // filter, stepping would stop at the same terrain once per chunk. An entry is kept only if
        // the terrain's first system points back to it.
        if (mapping->GetTerrainChunks(entry.renderer.GetInstanceID(), firstSystem))
        {
            // A chunked terrain is listed once: at its first chunk's entry.
            if (firstSystem < 0 || size_t(firstSystem) >= systems.size() ||
                systems[size_t(firstSystem)].rendererIndex != i)
                continue;
        }
        GIDebugSystemEntry listed;
        listed.renderer = entry.renderer;
        // A renderer without a valid system index is still listed, with the default GUID, so it
        // can be selected although no system belongs to it.
        if (entry.systemId >= 0 && size_t(entry.systemId) < systems.size())
            listed.systemGuid = systems[size_t(entry.systemId)].inputSystemHash;
        out.push_back(listed);
    }
}

namespace
{
void SelectEntry(GIDebugVisualisation& debug, const GIDebugSystemEntry& entry, int32_t index)
{
    debug.m_SelectedIndex = index;
    // If the entry's renderer is gone, the index still moves on while the previous renderer and
    // system stay selected. Later steps therefore continue from the new position.
    if (entry.renderer != nullptr)
    {
        debug.m_SelectedRenderer = entry.renderer->GetInstanceID();
        debug.m_SelectedSystem = entry.systemGuid;
    }
}
} // namespace

void GIDebugVisualisation::SelectByOffset(int32_t offset)
{
    GIDebugSystemList list(kMemTempAlloc);
    BuildDebugSystemList(list);
    const int64_t n = int64_t(list.size());
    if (n == 0)
        return;
    // The remainder lies between -(n - 1) and n - 1, so one correction by n is enough for an index
    // within the list. With n = 5, index 1 and offset -7: -7 % 5 = -2, the sum is -1, and adding 5
    // gives 4.
    int64_t index = int64_t(offset) % n + m_SelectedIndex;
    if (index < 0)
        index += n;
    else if (index >= n)
        index -= n;
    // Catches a stored index left from a longer list. With n = 3, index 9 and offset 1, the sum 10
    // becomes 7 after the subtraction, and the clamp brings it to 2.
    index = std::clamp<int64_t>(index, 0, n - 1);
    SelectEntry(*this, list[size_t(index)], int32_t(index));
}

void GIDebugVisualisation::SkipSystems(int32_t count)
{
    GIDebugSystemList list(kMemTempAlloc);
    BuildDebugSystemList(list);
    const int32_t n = int32_t(list.size());
    if (n == 0)
        return;
    // Unlike SelectByOffset, this counts changes of system, not entries. With systems A, A, B, C,
    // starting at the first and a count of 2, the second A is passed over without counting, then B
    // and C are selected and the walk ends at C.
    const int32_t step = count >= 0 ? 1 : -1;
    int64_t remaining = count;
    // Brings a stale index into the present list. The walk below also needs a valid index to
    // recognise that it has come full circle.
    m_SelectedIndex = std::clamp(m_SelectedIndex, 0, n - 1);
    int32_t c = m_SelectedIndex;
    // The walk repeats once a state (index, system) comes back: a count
    // from a script beyond the cycle is taken modulo its length.
    struct Seen
    {
        int32_t index;
        Hash128 system;
        int64_t remaining;
    };
    dynamic_array<Seen> seen(kMemTempAlloc);
    bool reduced = false;
    while (remaining != 0)
    {
        c += step;
        if (c == n)
            c = 0;
        else if (c < 0)
            c = n - 1;
        if (!(list[size_t(c)].systemGuid == m_SelectedSystem))
        {
            SelectEntry(*this, list[size_t(c)], c);
            // The step has the sign of the count, so this moves the remainder towards zero in both
            // directions.
            remaining -= step;
            if (!reduced && remaining != 0)
            {
                for (const Seen& state : seen)
                    if (state.index == c && state.system == m_SelectedSystem)
                    {
                        // With systems A, B, C, starting at A and a count of 10, B is recorded
                        // with 9 left and comes back with 6 left. The period is 3, and 6 % 3 = 0
                        // ends the walk at B, where ten single steps would end. For a negative
                        // count both values are negative and the remainder keeps its sign. The
                        // period cannot be zero, as the remainder changes with each recorded
                        // state.
                        const int64_t period = state.remaining - remaining;
                        remaining %= period;
                        reduced = true;
                        break;
                    }
                // States are recorded only until the count has been reduced; after that fewer
                // steps than one period are left.
                if (!reduced)
                    seen.push_back(Seen{c, m_SelectedSystem, remaining});
            }
        }
        else if (c == m_SelectedIndex)
            break;
    }
}

void GIDebugVisualisation::UpdateDebugVisualisation(EnlightenRuntimeManager* manager)
{
    if (manager == nullptr)
        return;
    if (m_CycleMode && !m_CyclePaused)
    {
        const double now = Now();
        if (now > m_NextCycleTime)
        {
            // The next time is counted from now, not from the missed deadline, so a long stall or
            // pause leads to one step rather than a burst of them.
            m_NextCycleTime = now + m_CyclePeriod;
            SelectByOffset(1);
        }
    }
    // The selection is stored as an ID and resolved on each update. When the renderer no longer
    // exists, the update ends before any texture is built, and a texture built earlier is kept.
    Object* renderer = PPtr<Object>::FromInstanceID(m_SelectedRenderer);
    if (renderer == nullptr)
        return;
    RefreshDebugTexture(*manager);
    Texture2D* texture = LiveTexture(m_DebugTexture, m_DebugTextureID);
    if (texture == nullptr)
    {
        DrawGIDebugForRenderer(renderer, nullptr, m_TextureType, 1.0f);
        return;
    }
    const int32_t filter = texture->GetSettings().m_FilterMode;
    // The view's filter applies to this draw only; the texture's own setting is put back
    // afterwards.
    texture->SetFilterMode(m_DrawFilterMode);
    DrawGIDebugForRenderer(renderer, texture, m_TextureType, 1.0f);
    texture->SetFilterMode(filter);
}

void GIDebugVisualisation::RefreshDebugTexture(EnlightenRuntimeManager& manager)
{
    // The type and the counter of what the type shows (the albedo inputs'
    // or the output's; none for the other types) in one call seeded with
    // the system's GUID: the type's 4 bytes, then the counter's. One 8-byte
    // word, so that the hash's load reads what one store wrote.
    uint64_t key = uint32_t(m_TextureType);
    // The length shrinks to the type's 4 bytes for types without a counter, so their hash changes
    // only with the type or the system. For the others a counter tick is enough to cause a
    // rebuild.
    size_t keyBytes = sizeof(key);
    switch (m_TextureType)
    {
    case kGITextureAlbedo:
    case kGITextureEmissive:
        key |= uint64_t(uint32_t(manager.GetAlbedoUpdateCounter())) << 32;
        break;
    case kGITextureIrradiance:
    case kGITextureDirectionality:
    case kGITextureInputWorkspace:
        key |= uint64_t(uint32_t(manager.GetOutputUpdateCounter())) << 32;
        break;
    default:
        keyBytes = sizeof(uint32_t);
        break;
    }
    // These serve as seed on the way in and as result on the way out, which is why the GUID is
    // copied to locals and the selection itself is not passed.
    uint64_t first = m_SelectedSystem.hashData.u64[0];
    uint64_t second = m_SelectedSystem.hashData.u64[1];
    SpookyHash128Short(&key, keyBytes, &first, &second);
    const Hash128 hash(first, second);
    // Only shutdown destroys the texture behind the object's back (its hide
    // flags keep it through scene changes and unloads), so an equal hash
    // needs no look-up; the draw checks the texture is alive.
    if (hash == m_ContentHash)
        return;
    // The old hash is cleared before the build so that it does not describe a texture that has
    // just been destroyed.
    m_ContentHash = Hash128();
    DestroyDebugTexture();
    // Float texels are used only for irradiance in the shared-exponent format, which would lose
    // values above 1 as 32-bit colours. Everything else goes through bytes.
    Texture2D* texture =
        manager.GetOutputTextureFormat() == kTexFormatRGB9e5Float && m_TextureType == kGITextureIrradiance
            ? BuildDebugTextureFloat(manager, m_SelectedSystem, m_TextureType)
            : BuildDebugTexture(manager, m_SelectedSystem, m_TextureType);
    m_DebugTexture = texture;
    m_DebugTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
    // The hash is stored even when the build returned null. A failed build is thus not repeated on
    // each update, but only after the type, the system or the counter changes, or after a reset.
    m_ContentHash = hash;
}

bool GetSystemTextureSize(EnlightenRuntimeManager& manager, const Hash128& systemGuid, int32_t type, int32_t& width,
                          int32_t& height)
{
    // Gives the size of a single system; callers widen it for chunked terrains themselves. Width
    // and height are meaningful only after true.
    switch (type)
    {
    case kGITextureAlbedo:
    case kGITextureEmissive:
    {
        const RadiosityData* data = manager.FindSystemData(systemGuid);
        if (data == nullptr || data->m_RadiosityCore == nullptr ||
            (type == kGITextureAlbedo ? data->m_AlbedoTextureData : data->m_EmissiveTextureData) == nullptr)
            return false;
        return data->GetTextureSize(width, height) && width > 0 && height > 0;
    }
    case kGITextureCharting:
    case kGITextureIrradiance:
    case kGITextureDirectionality:
    {
        const RadiosityData* data = manager.FindSystemData(systemGuid);
        if (data == nullptr || manager.GetKitSystem(manager.GetSystemHash(systemGuid)) == nullptr)
            return false;
        return data->GetTextureSize(width, height) && width > 0 && height > 0;
    }
    case kGITextureInputWorkspace:
    {
        const int32_t count = GetInputPointCount(manager, systemGuid);
        if (count <= 0)
            return false;
        // A nearly square grid with room for all points: 10 points give width 3 and height 10 / 3
        // + 1 = 4, so 12 texels. The added row also covers the points left over by the division;
        // an exact square such as 9 gets 3 x 4.
        width = std::max(1, int32_t(std::sqrt(double(count))));
        height = count / width + 1;
        return true;
    }
    default:
        return false;
    }
}

bool GetSystemTexels(EnlightenRuntimeManager& manager, const Hash128& systemGuid, int32_t type, ColorRGBA32* out,
                     int32_t count)
{
    if (out == nullptr || count <= 0)
        return false;
    if (type == kGITextureAlbedo || type == kGITextureEmissive)
    {
        const RadiosityData* data = manager.FindSystemData(systemGuid);
        const void* source = data == nullptr            ? nullptr
                             : type == kGITextureAlbedo ? data->m_AlbedoTextureData
                                                        : data->m_EmissiveTextureData;
        int32_t width = 0;
        int32_t height = 0;
        // The caller's buffer must match the system's texel count exactly, since the copy below
        // takes its length from that count. A non-null source implies that the data is there, so
        // it can be dereferenced here.
        if (source == nullptr || !data->GetTextureSize(width, height) || int64_t(width) * height != count)
            return false;
        std::memcpy(out, source, size_t(count) * sizeof(ColorRGBA32));
        return true;
    }
    if (type == kGITextureInputWorkspace)
    {
        dynamic_array<GILitInputPoint> points(kMemTempAlloc);
        if (!GetLitInputPoints(manager, systemGuid, points) || int64_t(points.size()) > count)
            return false;
        // There are usually fewer points than texels, so the whole buffer is first set to the
        // default colour; the caller passes it uninitialised. Points then fill it in row order: in
        // a grid 3 wide, point 7 lands at column 1, row 2.
        std::fill(out, out + count, ColorRGBA32());
        for (size_t i = 0; i < points.size(); ++i)
        {
            const ColorRGBAf& c = points[i].color;
            out[i] = ColorRGBA32(NormalizedFloatToByte(c.r), NormalizedFloatToByte(c.g), NormalizedFloatToByte(c.b),
                                 NormalizedFloatToByte(c.a));
        }
        return true;
    }
    return false;
}

Texture2D* BuildDebugTexture(EnlightenRuntimeManager& manager, const Hash128& systemGuid, int32_t type)
{
    int32_t width = 0;
    int32_t height = 0;
    const EnlightenSceneMapping* mapping = SceneMapping();
    const EnlightenSystemInformation* system = mapping != nullptr ? mapping->FindSystem(systemGuid) : nullptr;
    if (!GetSystemTextureSize(manager, systemGuid, type, width, height) || system == nullptr)
        return nullptr;
    dynamic_array<ColorRGBA32> texels(kMemTempAlloc);
    // The output atlas already holds a terrain's chunks as one joined region, so a single read
    // serves both kinds of system. The other types are stored per system and are assembled below.
    if (type == kGITextureIrradiance || type == kGITextureDirectionality)
    {
        if (!ReadOutputRegion(manager, *system, type, width, height, texels))
            return nullptr;
        return MakeFilledTexture(width, height, type, texels);
    }
    ChunkLayout chunks;
    if (GetChunkLayout(systemGuid, chunks))
    {
        // Each chunk system's texels at its column and row.
        const int32_t chunkWidth = width;
        const int32_t chunkHeight = height;
        // Chunk textures are laid side by side with no shared border, unlike the output region:
        // two chunks 17 wide give 34 columns.
        width = chunkWidth * chunks.countX;
        height = chunkHeight * chunks.countY;
        texels.resize_initialized(size_t(width) * size_t(height));
        dynamic_array<ColorRGBA32> chunk(kMemTempAlloc);
        chunk.resize_uninitialized(size_t(chunkWidth) * size_t(chunkHeight));
        for (int32_t j = 0; j < chunks.countX * chunks.countY; ++j)
        {
            // The chunk systems are consecutive in the mapping, in row order. With 3 columns, j =
            // 5 goes to column 2, row 1.
            const Hash128& guid = mapping->GetSystems()[size_t(chunks.firstSystem + j)].inputSystemHash;
            int32_t w = 0;
            int32_t h = 0;
            // Each chunk must have the first one's size, because the temporary buffer and the grid
            // positions are based on it. A single missing or differing chunk gives up the whole
            // texture rather than showing a partial terrain.
            if (!GetSystemTextureSize(manager, guid, type, w, h) || w != chunkWidth || h != chunkHeight ||
                !GetSystemTexels(manager, guid, type, chunk.data(), chunkWidth * chunkHeight))
                return nullptr;
            const int32_t column = j % chunks.countX;
            const int32_t row = j / chunks.countX;
            for (int32_t y = 0; y < chunkHeight; ++y)
                std::memcpy(&texels[(size_t(row) * chunkHeight + y) * size_t(width) + size_t(column) * chunkWidth],
                            &chunk[size_t(y) * size_t(chunkWidth)], size_t(chunkWidth) * sizeof(ColorRGBA32));
        }
        return MakeFilledTexture(width, height, type, texels);
    }
    texels.resize_uninitialized(size_t(width) * size_t(height));
    if (!GetSystemTexels(manager, systemGuid, type, texels.data(), width * height))
        return nullptr;
    return MakeFilledTexture(width, height, type, texels);
}

Texture2D* BuildDebugTextureFloat(EnlightenRuntimeManager& manager, const Hash128& systemGuid, int32_t type)
{
    int32_t width = 0;
    int32_t height = 0;
    const EnlightenSceneMapping* mapping = SceneMapping();
    const EnlightenSystemInformation* system = mapping != nullptr ? mapping->FindSystem(systemGuid) : nullptr;
    if (!GetSystemTextureSize(manager, systemGuid, type, width, height) || system == nullptr)
        return nullptr;
    if (type != kGITextureIrradiance)
        return BuildSystemTexture(width, height, type);
    dynamic_array<ColorRGBAf> texels(kMemTempAlloc);
    if (!ReadOutputRegion(manager, *system, type, width, height, texels))
        return nullptr;
    return MakeFilledTexture(width, height, type, texels);
}

int32_t GetInputPointCount(EnlightenRuntimeManager& manager, const Hash128& systemGuid)
{
    const RadiosityData* data = manager.FindSystemData(systemGuid);
    // Unknown systems give -1, which callers can tell apart from a workspace with no points.
    if (data == nullptr)
        return -1;
    return Enlighten::GetNumberOfPointsInInputWorkspace(data->m_InputWorkspace);
}

bool GetLitInputPoints(EnlightenRuntimeManager& manager, const Hash128& systemGuid, dynamic_array<GILitInputPoint>& out)
{
    out.clear();
    const RadiosityData* data = manager.FindSystemData(systemGuid);
    Enlighten::IUpdateManager* kit = manager.GetUpdateManager();
    if (data == nullptr || data->m_InputWorkspace == nullptr || kit == nullptr)
        return false;
    Enlighten::InputLightingBuffer* lighting = nullptr;
    Enlighten::InputLightingCopy copy;
    // The queued command gets the address of a local variable, so it has to run before this
    // function returns. Flush is called for that reason, and the pointer is read only after it; a
    // pointer still null means that no lighting was copied.
    copy.m_Destination = &lighting;
    kit->EnqueueCommand(Enlighten::SystemGuidCommand<Enlighten::InputLightingCopy>(
        KitGuidOf(systemGuid), &Enlighten::CpuSystem::CopyInputLighting, copy));
    kit->Flush();
    if (lighting == nullptr)
        return false;
    const int32_t count = Enlighten::GetNumberOfPointsInInputWorkspace(data->m_InputWorkspace);
    bool complete = count >= 0;
    for (int32_t i = 0; i < count && complete; ++i)
    {
        Enlighten::InputWorkspaceDebugPoint point;
        Enlighten::InputWorkspaceLitDebugPoint lit;
        // Position and normal come from the workspace alone, the colour also from the copied
        // lighting. The first point that fails stops the loop.
        complete = Enlighten::GetInputWorkspaceDebugPoint(data->m_InputWorkspace, &point, i) &&
                   Enlighten::GetInputWorkspaceLitDebugPoint(data->m_InputWorkspace, &lit, i, lighting);
        if (complete)
            out.push_back(GILitInputPoint{Vector3f(point.m_Position.x, point.m_Position.y, point.m_Position.z),
                                          Vector3f(point.m_Normal.x, point.m_Normal.y, point.m_Normal.z),
                                          ColorRGBAf(lit.m_Colour.x, lit.m_Colour.y, lit.m_Colour.z, lit.m_Colour.w)});
    }
    // The copied buffer belongs to this function and is released on both the complete and the
    // failed path. An early return added between the copy and this line would leak it.
    GEO_ALIGNED_FREE(lighting, "inputBuffer");
    // The result is all or nothing: a caller does not see a partly filled list. Zero points count
    // as success with an empty list.
    if (!complete)
        out.clear();
    return complete;
}
