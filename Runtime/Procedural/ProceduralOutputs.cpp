/*
 * Ties each texture of a material to an output of its package, from binding through linking and
 * rendering back to the textures. Records name outputs by 64-bit pairs: the high word is the
 * package's UID, the low word the UID in the current link, which changes as outputs are renamed or
 * reshaped. BindTextureSlots copies records out of the textures, ShuffleOutputs points them at
 * repacked outputs, SelectOutputs queues them by linked UID, and StoreOutputsInTextures writes
 * them back. OnLinkerUIDChanged finds its target only through the packing slot, so that must be
 * set before the linker reports changes.
 */
#include "Runtime/Procedural/ProceduralOutputs.h"

#include <algorithm>
#include <cstring>

#include "Kits/Substance/SubstanceKit.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceSystem.h"

namespace
{
// Not owned. While it is null, UID changes are dropped, so it must point at a living copy for as
// long as the linker may report them.
ProceduralMaterialData* s_PackingMaterial = nullptr;

// A zero width counts as not generated, which makes SelectOutputs queue the output even when no
// input has changed.
bool TextureHoldsGeneratedSize(const ProceduralTexture& texture)
{
    return texture.HasParameters() && texture.GetTextureParameters().width != 0;
}

uint32_t LowWord(uint64_t pair)
{
    return static_cast<uint32_t>(pair);
}

uint32_t HighWord(uint64_t pair)
{
    return static_cast<uint32_t>(pair >> 32);
}

// Replaces the linked half and keeps the package half: 0x0000000A00000005 with low 0x20 becomes
// 0x0000000A00000020.
uint64_t WithLowWord(uint64_t pair, uint32_t low)
{
    return (pair & 0xffffffff00000000ull) | low;
}

bool Contains(const std::vector<uint32_t>& set, uint32_t uid)
{
    return std::find(set.begin(), set.end(), uid) != set.end();
}

// Keeps the set ascending and free of duplicates, as the binary search in ShuffleOutputs requires:
// 5 put into {3, 7} gives {3, 5, 7}, and a second 5 changes nothing.
void InsertSorted(dynamic_array<uint32_t>& set, uint32_t uid)
{
    auto at = std::lower_bound(set.begin(), set.end(), uid);
    if (at == set.end() || *at != uid)
        set.insert(at, uid);
}
} // namespace

void SetCurrentPackingMaterial(ProceduralMaterialData* copy)
{
    s_PackingMaterial = copy;
}

ProceduralMaterialData* GetCurrentPackingMaterial()
{
    return s_PackingMaterial;
}

void OnLinkerUIDChanged(unsigned int kind, unsigned int oldUID, unsigned int newUID)
{
    ProceduralMaterialData* data = s_PackingMaterial;
    if (data == nullptr)
        return;
    if (kind == 0)
    {
        // The loop goes on after a match because several records can take their alpha from one
        // output, and each of them needs the new linked UID.
        for (ProceduralOutputRecord& record : data->outputs)
        {
            if (HighWord(record.textureUID) == oldUID)
                record.textureUID = WithLowWord(record.textureUID, newUID);
            if (HighWord(record.alphaUID) == oldUID)
                record.alphaUID = WithLowWord(record.alphaUID, newUID);
        }
    }
    else if (kind == 1)
    {
        for (SubstanceInput& input : data->inputs)
            if (input.internalIdentifier == oldUID)
            {
                // The internal identifier stays as it was, so it can still serve as the key when
                // the input is linked again.
                input.linkedIdentifier = newUID;
                break;
            }
    }
}

// Unlisted formats give 0. Format 5 is one of them; its alpha-first layout comes from the channel
// order set in ShuffleOutputs.
unsigned int KitFormatFromEngineFormat(int32_t engineFormat)
{
    switch (engineFormat)
    {
    case 10:
        return 1;
    case 12:
        return 17;
    case 32:
    case 33:
        return 7;
    case 34:
        return 11;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Binding

void ProceduralMaterial::BindTextureSlots()
{
    BindTextureInputSlots();
    if (m_Textures.empty())
    {
        m_Data.flags |= kProceduralInvalid;
        return;
    }
    SubstanceArchive* archive = ResolveInstanceID<SubstanceArchive>(m_SubstancePackage.GetInstanceID());
    m_Data.SetPackageData(archive != nullptr ? archive->GetPackageData() : nullptr);
    // A bake-and-discard material may go on without its archive, holding null package data; with
    // other loading behaviors the missing archive makes it invalid.
    if (archive == nullptr && m_Data.loadingBehavior != kProceduralLoadingBakeAndDiscard)
    {
        m_Data.flags |= kProceduralInvalid;
        return;
    }
    m_Data.outputs.resize(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i].Resolve();
        if (texture == nullptr)
        {
            // The first texture that does not resolve ends the binding. Its record and slot are
            // emptied and later records are not filled; the invalid flag makes Generate return
            // before it uses them.
            m_Data.outputs[i] = ProceduralOutputRecord();
            m_Textures[i] = PPtr<ProceduralTexture>();
            m_Data.flags |= kProceduralInvalid;
            return;
        }
        ProceduralOutputRecord& record = m_Data.outputs[i];
        record = texture->GetOutputRecord();
        // These two fields follow the texture's present state, not the copied record: usageMode
        // picks the channel layout in ShuffleOutputs, generated decides whether SelectOutputs must
        // queue the output.
        record.usageMode = texture->GetLightmapFormat();
        record.generated = TextureHoldsGeneratedSize(*texture) ? 1 : 0;
        // An owner that still resolves is kept, so a texture shared by two materials stays with
        // the first.
        if (ResolveInstanceID<ProceduralMaterial>(texture->GetOwnerMaterial()) == nullptr)
            texture->SetOwnerMaterial(GetInstanceID());
    }
}

// Fills in the package half of alphaUID where it is still zero, from the first output whose type
// equals alphaSource. With alphaSource 3 and a type 3 output of package UID 0x15, the high word
// becomes 0x15 and the low word stays. Without a match it remains zero.
void ProceduralMaterialData::FixAlphaSourceUIDs()
{
    for (ProceduralOutputRecord& record : outputs)
    {
        if (record.alphaSource == 0 || HighWord(record.alphaUID) != 0)
            continue;
        for (const ProceduralOutputRecord& source : outputs)
            if (source.type == record.alphaSource)
            {
                record.alphaUID = (uint64_t(source.PackageUID()) << 32) | LowWord(record.alphaUID);
                break;
            }
    }
}

// ---------------------------------------------------------------------------
// Linking

unsigned int ProceduralMaterialData::ShuffleOutputs(SubstanceLinkerHandle* linker,
                                                    std::vector<ProceduralOutputRecord>& records,
                                                    std::vector<SubstanceInput>& inputs)
{
    for (ProceduralOutputRecord& record : records)
    {
        const uint32_t uid = LowWord(record.textureUID);
        // Kept because the low word is overwritten below once the linker has assigned the shuffled
        // output's UID.
        record.previousLinkedUID = uid;
        // Each entry holds source UID, source channel and level range. A range of 0 to 1 passes
        // the channel through, 1 to 0 inverts it, and levels must be 1 for records that use an
        // inverted range.
        SubstanceChannelDesc red = {uid, 0, 0.0f, 1.0f};
        SubstanceChannelDesc green = {uid, 1, 0.0f, 1.0f};
        SubstanceChannelDesc blue = {uid, 2, 0.0f, 1.0f};
        SubstanceChannelDesc alpha = {uid, 3, 0.0f, 1.0f};
        int32_t levels = 0;
        if (record.usageMode == 4)
        {
            green = {uid, 1, 1.0f, 0.0f};
            levels = 1;
        }
        else if (record.usageMode == 3)
        {
            // Inverted green fills the three color channels and red moves to alpha.
            // UnpackNormalMap relies on this layout when it reads x from byte 3 and y from byte 1.
            red = green = blue = {uid, 1, 1.0f, 0.0f};
            alpha = {uid, 0, 0.0f, 1.0f};
            levels = 1;
        }
        else
        {
            const uint32_t alphaLow = LowWord(record.alphaUID);
            // Falls back to the record's own output when no alpha source is linked. The loop
            // rewrites only textureUID, so alphaUID still names the source's output from before
            // its own reshaping, even if that source came earlier.
            alpha.sourceUID = record.alphaSource != 0 && alphaLow != 0 ? alphaLow : uid;
            alpha.channel = record.alphaGrayscale != 0 ? 0 : 3;
            if (record.alphaInverted != 0)
            {
                alpha.levelMinimum = 1.0f;
                alpha.levelMaximum = 0.0f;
                levels = 1;
            }
        }
        SubstanceShuffleDesc desc = {};
        if (record.engineFormat == 5)
        {
            desc.channels[0] = alpha;
            desc.channels[1] = red;
            desc.channels[2] = green;
            desc.channels[3] = blue;
        }
        else
        {
            desc.channels[0] = red;
            desc.channels[1] = green;
            desc.channels[2] = blue;
            desc.channels[3] = alpha;
        }
        desc.levels = levels;
        unsigned int newUID = 0;
        const unsigned int result =
            substanceLinkerHandleAddShuffledOutput(linker, &newUID, KitFormatFromEngineFormat(record.engineFormat),
                                                   static_cast<unsigned int>(record.mipmaps), 2, &desc);
        // Records handled before the failure already carry their new UIDs, so the set is partly
        // changed when an error is returned.
        if (result != 0)
            return result;
        record.textureUID = WithLowWord(record.textureUID, newUID);
        if (record.alphaSource != 0)
        {
            const uint32_t alphaPackage = HighWord(record.alphaUID);
            // An input that alters the alpha source also alters this output, so its list gains
            // this record: {10} with alpha package 10 and record package 20 becomes {10, 20}.
            for (SubstanceInput& input : inputs)
                if (std::binary_search(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end(), alphaPackage))
                    InsertSorted(input.alteredTexturesUID, record.PackageUID());
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Rendering

void ProceduralMaterialData::SelectOutputs(bool& changed, int pass, std::vector<uint32_t>& outputUIDs,
                                           const std::vector<uint32_t>& cached)
{
    // Outputs whose textures hold no image yet are added to those picked by the inputs, and
    // changed is set so that Generate runs the kit for them.
    if (pass == 0)
        for (const ProceduralOutputRecord& record : outputs)
            if (record.texture != 0 && record.generated == 0)
            {
                if (!Contains(outputUIDs, record.PackageUID()))
                    outputUIDs.push_back(record.PackageUID());
                changed = true;
            }
    SubstanceSystem* system = GetSubstanceSystem();
    std::map<uint32_t, ProceduralOutputRecord>* inFlight = system != nullptr ? &system->GetInFlightOutputs() : nullptr;
    // The map is rebuilt on each pass, so it describes only the latest selection. Its key is the
    // linked UID because OnOutputCompleted looks outputs up by the id the kit reports.
    if (inFlight != nullptr)
        inFlight->clear();
    std::vector<unsigned int> queued;
    for (const ProceduralOutputRecord& record : outputs)
    {
        if (record.texture == 0 || !Contains(outputUIDs, record.PackageUID()) || Contains(cached, record.PackageUID()))
            continue;
        if (inFlight != nullptr)
            (*inFlight)[record.LinkedUID()] = record;
        queued.push_back(record.LinkedUID());
    }
    if (queued.empty())
    {
        // Clearing both results tells Generate that nothing is left to render, for example when
        // each wanted output is in cached.
        outputUIDs.clear();
        changed = false;
        return;
    }
    const unsigned int result =
        substanceHandleQueueOutputs(GetHandle(), pass == 0 ? kSubstanceQueueByUID : kSubstanceQueueByUID | kSubstanceQueueHint,
                                    queued.data(), static_cast<unsigned int>(queued.size()), 0);
    if (result != 0 && system != nullptr)
        system->PostError("Failed to apply substance texture outputs", *this, result);
}

// ---------------------------------------------------------------------------
// Hand-back and queries

void ProceduralMaterialData::StoreOutputsInTextures()
{
    for (ProceduralOutputRecord& record : outputs)
    {
        if (record.texture == 0)
            continue;
        ProceduralTexture* texture = ResolveInstanceID<ProceduralTexture>(record.texture);
        if (texture == nullptr)
            continue;
        ProceduralOutputRecord& embedded = texture->GetOutputRecord();
        // The texture's own binding state and flags survive the copy; the rest of its record is
        // replaced by the material's.
        const int32_t state = embedded.boundState;
        const uint32_t flags = embedded.textureFlags;
        embedded = record;
        embedded.boundState = state;
        embedded.textureFlags = flags;
        embedded.generated = record.generated = TextureHoldsGeneratedSize(*texture) ? 1 : 0;
    }
}

ProceduralTexture* ProceduralMaterial::GetGeneratedTexture(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const PPtr<ProceduralTexture>& entry : m_Textures)
    {
        ProceduralTexture* texture = entry.Resolve();
        if (texture != nullptr && std::strcmp(texture->GetName(), name) == 0)
            return texture;
    }
    return nullptr;
}

// Gives one entry per record, in record order. Entries can be null where a texture does not
// resolve, so callers must test them.
std::vector<ProceduralTexture*> ProceduralMaterial::GetGeneratedTextures() const
{
    std::vector<ProceduralTexture*> textures;
    textures.reserve(m_Data.outputs.size());
    for (const ProceduralOutputRecord& record : m_Data.outputs)
        textures.push_back(ResolveInstanceID<ProceduralTexture>(record.texture));
    return textures;
}
