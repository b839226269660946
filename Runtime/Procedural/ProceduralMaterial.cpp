/*
 * Drives a procedural material through its life: loading and storing, queuing renders, taking
 * finished renders back, freezing, copying and reloading after device textures are dropped.
 * Requests made through RebuildTextures, RebuildTexturesImmediately and UpdateAnimation meet in
 * QueueRebuild, which either queues the material with the SubstanceSystem or first gives it
 * textures of its own. A finished render comes back through MergeFromData, which replaces the
 * record but keeps the current input values. The flags word carries state between these steps, and
 * the linked and package data are held by reference count, so their pointers change hands through
 * the two setters.
 */
#include "Runtime/Procedural/ProceduralMaterial.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

namespace
{
void StartSubstanceSystem()
{
    CreateSubstanceSystem();
}

// Throwing needs the scripting runtime, so without it the text goes to the error log. The message
// is passed as an argument of "%s" because it holds a material name, in which a percent sign would
// otherwise be read as a format.
void RaiseFrozenError(const char* message)
{
    if (IsMonoLoaded())
        Scripting::RaiseInvalidOperationException("%s", message);
    else
        ORVEX_REPORT(kLogModeError, 0, "%s", message);
}

// Never null: the setter puts the default back for a null hook, so ErrorIfFrozen calls it
// unchecked.
void (*s_RaiseFrozen)(const char* message) = &RaiseFrozenError;

// True for behaviours 0 and 5, the two that do not render at load; 5 counts here although it
// caches.
bool IsUncachedLoadBehaviour(int32_t behaviour)
{
    return behaviour == kProceduralLoadingDoNothing || behaviour == kProceduralLoadingDoNothingAndCache;
}

// Marks all inputs as to be sent again and asks for a full rebuild. Used whenever what was
// rendered or linked before no longer counts, as after the kit handle is dropped or the textures
// are replaced by clones.
void ForceEveryInput(ProceduralMaterialData& data)
{
    for (SubstanceInput& input : data.inputs)
        input.flags |= kSubstanceInputForce;
    data.flags |= kProceduralFullRebuild;
}
} // namespace

ORVEX_IMPLEMENT_CLASS(ProceduralMaterial, 185, .initCallback = StartSubstanceSystem,
                      .cleanupCallback = DestroySubstanceSystem)
IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)

void SetProceduralFrozenErrorHook(void (*raise)(const char* message))
{
    s_RaiseFrozen = raise != nullptr ? raise : &RaiseFrozenError;
}

// ---------------------------------------------------------------------------
// Shared records

ProceduralMaterialData::ProceduralMaterialData(const ProceduralMaterialData& other)
{
    *this = other;
}

// Shares the linked and package data with the source by taking a reference on each, and copies the
// rest by value. The copy constructor relies on this too; the null member initializers mean that
// it then has nothing old to release.
ProceduralMaterialData& ProceduralMaterialData::operator=(const ProceduralMaterialData& other)
{
    if (this == &other)
        return *this;
    SetLinkedData(other.linked);
    SetPackageData(other.package);
    material = other.material;
    materialName = other.materialName;
    prototypeName = other.prototypeName;
    flags = other.flags;
    inputs = other.inputs;
    outputs = other.outputs;
    textureInputs = other.textureInputs;
    hash = other.hash;
    loadingBehavior = other.loadingBehavior;
    return *this;
}

ProceduralMaterialData::~ProceduralMaterialData()
{
    ReleaseSourceData();
}

// Takes the new reference before dropping the old one. When both are the same object with a count
// of 1, the count goes 1, 2, 1; the other order would reach 0 and lose the object while it is
// still wanted.
void ProceduralMaterialData::SetLinkedData(SubstanceLinkedData* next)
{
    if (next != nullptr)
        next->AddRef();
    if (linked != nullptr)
        linked->Release();
    linked = next;
}

void ProceduralMaterialData::SetPackageData(SubstancePackageData* next)
{
    if (next != nullptr)
        next->AddRef();
    if (package != nullptr)
        package->Release();
    package = next;
}

// Safe to call repeatedly, as the setters leave null pointers behind and skip null on the next
// call.
void ProceduralMaterialData::ReleaseSourceData()
{
    SetLinkedData(nullptr);
    SetPackageData(nullptr);
}

// Makes the record that queued work carries. The instance id and name are written after the
// assignment, which would otherwise overwrite them with the stored ones.
void ProceduralMaterialData::CopyFromMaterial(ProceduralMaterial& source)
{
    *this = source.GetData();
    material = source.GetInstanceID();
    materialName = source.GetName();
    for (ProceduralOutputRecord& record : outputs)
        record.generated = ResolveInstanceID<ProceduralTexture>(record.texture) != nullptr ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Object

ProceduralMaterial::ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode) : Material(label, mode) {}

ProceduralMaterial::~ProceduralMaterial() = default;

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // A remapping pass only visits object references, so it handles the textures, the package and
    // the texture of each input, and leaves all plain values alone. A new reference member has to
    // be added here as well as in the full path below.
    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_Textures, "m_Textures");
        transfer.TransferWithTypeString(m_SubstancePackage, "m_SubstancePackage", "PPtr<SubstanceArchive>",
                                        kNoTransferFlags);
        for (SubstanceInput& input : m_Data.inputs)
            transfer.TransferWithTypeString(input.value.texture, "texture", "PPtr<Texture2D>", kNoTransferFlags);
        return;
    }
    else
    {
        // Versions 1 and 2 hold one size for both sides: a stored 10 gives width 10 and height 10.
        if (transfer.IsOldVersion(2) || transfer.IsOldVersion(1))
        {
            int32_t maximumSize = m_Width;
            transfer.Transfer(maximumSize, "m_MaximumSize");
            m_Width = m_Height = maximumSize;
        }
        else
        {
            transfer.Transfer(m_Width, "m_Width");
            transfer.Transfer(m_Height, "m_Height");
        }
        // Set before the read so that data without the field ends up with true, whatever the
        // object held before.
        if constexpr (TransferFunction::IsReading())
            m_GenerateMipmaps = true;
        transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
        // The bool above takes less than an aligned unit, so the stream is padded before the next
        // field.
        transfer.Align();
        transfer.Transfer(m_Textures, "m_Textures");
        transfer.Transfer(m_Data.flags, "m_Flags");
        // Has to sit between the reads of the flags and of the behaviour. For example, flags 0x5
        // give behaviour 1 and leave 0x4; if "m_LoadingBehavior" is present, it then replaces that
        // 1.
        if constexpr (TransferFunction::IsReading())
        {
            // The old generate-at-load bit becomes the behaviour, which a
            // stored behaviour then overrides.
            m_Data.loadingBehavior = (m_Data.flags & kProceduralGenerateAtLoadOld) != 0 ? kProceduralLoadingGenerate
                                                                                       : kProceduralLoadingDoNothing;
            m_Data.flags &= ~(kProceduralGenerateAtLoadOld | kProceduralCachedInputChanged);
        }
        transfer.Transfer(m_Data.loadingBehavior, "m_LoadingBehavior");
        transfer.TransferWithTypeString(m_SubstancePackage, "m_SubstancePackage", "PPtr<SubstanceArchive>",
                                        kNoTransferFlags);
        // The inputs live in a std::vector but are stored through a dynamic_array, so they are
        // copied out before a write and copied back after a read.
        std::vector<SubstanceInput>& inputs = m_Data.inputs;
        dynamic_array<SubstanceInput> stored(kMemSubstance);
        if constexpr (!TransferFunction::IsReading())
            for (const SubstanceInput& input : inputs)
                stored.push_back(input);
        transfer.Transfer(stored, "m_Inputs");
        transfer.Transfer(m_Data.prototypeName, "m_PrototypeName");
        transfer.Align();
        transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
        transfer.Transfer(m_Data.hash, "m_Hash");
        if constexpr (TransferFunction::IsReading())
        {
            inputs.clear();
            // Too large a count in either array empties both, so the loop below adds no inputs and
            // the material ends up with none.
            if (m_Textures.size() > kMaxStoredInputs || stored.size() > kMaxStoredInputs)
            {
                m_Textures.clear_dealloc();
                stored.clear_dealloc();
                transfer.GetCachedReader().ReportCorruption();
            }
            for (SubstanceInput& input : stored)
            {
                // What was cached or sent in an earlier session does not count after a load, so
                // each input is sent afresh. Flags 0x6 (modified, cached) become 0xA (modified,
                // force).
                input.flags = (input.flags & ~kSubstanceInputCached) | kSubstanceInputForce;
                inputs.push_back(input);
            }
            // Data without a prototype name uses the material's own name.
            if (m_Data.prototypeName.empty())
                m_Data.prototypeName = GetName();
        }
        if constexpr (TransferFunction::IsWriting())
            m_Data.flags &= ~kProceduralCachedInputChanged;
    }
}

// Prepares the record before anything is queued, since queued work renders from a copy of it. Only
// behaviours 1 and 4 start a render here; the others wait for a request.
void ProceduralMaterial::AwakeAfterLoad(int32_t awakeMode)
{
    Material::AwakeAfterLoad(awakeMode);
    m_Data.material = GetInstanceID();
    BindTextureSlots();
    m_Data.flags |= kProceduralFullRebuild;
    m_Data.FixAlphaSourceUIDs();
    if ((m_Data.loadingBehavior == kProceduralLoadingGenerate || m_Data.loadingBehavior == kProceduralLoadingCache) &&
        (m_Data.flags & kProceduralInvalid) == 0)
    {
        // Assigned rather than incremented, so the count starts from this one render.
        m_ProcessingCount = 1;
        QueueSubstance(*this, false);
    }
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->AddAnimatedMaterial(*this);
}

void ProceduralMaterial::CleanupBeforeDestroy()
{
    Material::CleanupBeforeDestroy();
    SubstanceSystem* system = GetSubstanceSystem();
    // Must come before ReleaseSourceData: the handle is reached through the linked data, and
    // GetHandle answers null once that is gone.
    if (system != nullptr && m_Data.GetHandle() != nullptr)
        system->UnregisterMaterial(m_Data.GetHandle(), GetInstanceID());
    m_Data.ReleaseSourceData();
    ForceEveryInput(m_Data);
    if (system != nullptr && (m_Data.flags & kProceduralAnimated) != 0)
        system->RemoveAnimatedMaterial(GetInstanceID());
}

// Only the link is dropped; the package data stays. The inputs are forced because a new link knows
// none of the values sent to the old one.
void ProceduralMaterial::ReleaseLinkedData()
{
    m_Data.SetLinkedData(nullptr);
    ForceEveryInput(m_Data);
}

// ---------------------------------------------------------------------------
// Checks

bool ProceduralMaterial::ErrorIfFrozen(const char* operation) const
{
    if ((m_Data.flags & kProceduralFrozen) == 0)
        return false;
    // A very long material name cuts the message short at 1023 characters instead of overrunning
    // the buffer.
    char message[1024];
    std::snprintf(message, sizeof(message),
                  "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used "
                  "anymore.",
                  GetName(), operation);
    s_RaiseFrozen(message);
    // The hook may return, as it does when it only logs, so callers must leave on true.
    return true;
}

// Refuses only when both hold: the behaviour is BakeAndDiscard and play mode is active. The
// refusal is a logged warning, not an exception.
bool ProceduralMaterial::CanSetInputs() const
{
    if (m_Data.loadingBehavior != kProceduralLoadingBakeAndDiscard || !IsPlayModeActive())
        return true;
    ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                 "ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", GetName());
    return false;
}

// ---------------------------------------------------------------------------
// Rebuilds

void ProceduralMaterial::QueueRebuild()
{
    // An instance copy starts out sharing its source's textures. Its first rebuild lands here and
    // gives it clones, so that rendering the copy does not draw over the source.
    if ((m_Data.flags & kProceduralSharesClonedTextures) != 0)
    {
        RebuildWithTextureClones(true);
        return;
    }
    // An invalid material is never queued, so nothing would end its
    // processing: a wait for it would never return.
    if (m_Data.loadingBehavior == kProceduralLoadingBakeAndDiscard || (m_Data.flags & kProceduralInvalid) != 0)
        return;
    // Counted before queuing, so IsProcessing is already true when the work is handed over.
    ++m_ProcessingCount;
    QueueSubstance(*this, false);
}

void ProceduralMaterial::RebuildTextures()
{
    if (ErrorIfFrozen("RebuildTextures"))
        return;
    QueueRebuild();
}

void ProceduralMaterial::RebuildTexturesImmediately()
{
    if (ErrorIfFrozen("RebuildTexturesImmediately"))
        return;
    // Queues like RebuildTextures, then blocks the calling thread until the system is done with
    // this material.
    QueueRebuild();
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForMaterial(*this);
}

void ProceduralMaterial::RebuildWithTextureClones(bool nameClones)
{
    // Cleared first, so later rebuilds take the ordinary path in QueueRebuild and do not clone
    // again.
    m_Data.flags &= ~kProceduralSharesClonedTextures;
    if (m_Data.loadingBehavior == kProceduralLoadingBakeAndDiscard)
        return;
    for (PPtr<ProceduralTexture>& entry : m_Textures)
    {
        // An entry that is gone or cannot be cloned keeps its place and its old reference, so the
        // order and number of textures do not change.
        ProceduralTexture* source = entry.Resolve();
        if (source == nullptr)
            continue;
        ProceduralTexture* clone = ProceduralTexture::CreateClone(*source, *this);
        if (clone == nullptr)
            continue;
        if (nameClones)
        {
            CoreString name(source->GetName(), kMemTempAlloc);
            name += " (Clone)";
            clone->SetName(name.c_str());
        }
        entry = PPtr<ProceduralTexture>(clone);
    }
    // The clones need images of their own, so a render of only the changed inputs would not do.
    ForceEveryInput(m_Data);
    // Runs after the entries are swapped, so that the slots are bound from the clones.
    BindTextureSlots();
    // Behaviours 0 and 5 do not render by themselves; this flag records that a render was asked
    // for.
    if (IsUncachedLoadBehaviour(m_Data.loadingBehavior))
        m_Data.flags |= kProceduralRenderRequested;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr && !system->QueueForPacking(*this))
        ++m_ProcessingCount;
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    // A frozen material has nothing left to render from; the frame step is
    // no script call to raise the frozen error in.
    if (m_AnimationUpdateRate <= 0 || IsFrozen())
        return;
    // The rate is in milliseconds and the time in seconds. With a rate of 42 and a last step at
    // 1.0, a time of 1.03 is skipped and 1.05 goes on, as the limit is 1.042. A time before the
    // last step goes on at once, so the animation does not stall when the clock restarts.
    if (time >= m_LastAnimationTime &&
        static_cast<double>(time) <= static_cast<double>(m_LastAnimationTime) + m_AnimationUpdateRate / 1000.0)
        return;
    m_LastAnimationTime = time;
    SetProceduralFloat("$time", time);
    QueueRebuild();
}

// Keeps the textures as they are and gives up what is needed to render them again. Later rebuild
// calls fail in ErrorIfFrozen; freezing twice does nothing.
void ProceduralMaterial::FreezeAndReleaseSourceData()
{
    if (IsFrozen())
        return;
    // Waiting comes first because a merge copies the whole record, including the source data
    // pointers and the flags. One arriving after the release would bring the sources back and wipe
    // the frozen flag.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForMaterial(*this);
    m_Data.ReleaseSourceData();
    m_Data.ReleaseTextureInputCopies();
    m_SubstancePackage = PPtr<Object>();
    // Image inputs also let go of their textures, so the material no longer refers to them;
    // numeric values stay readable.
    for (SubstanceInput& input : m_Data.inputs)
        if (input.internalType == kSubstanceInputImage)
            input.value.texture = PPtr<Object>();
    m_Data.flags |= kProceduralFrozen;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->RemoveAnimatedMaterial(GetInstanceID());
}

void ProceduralMaterial::ClearCache()
{
    if (ErrorIfFrozen("ClearCache"))
        return;
    for (SubstanceInput& input : m_Data.inputs)
        input.flags &= ~kSubstanceInputCached;
    QueueSubstance(*this, true);
}

// Builds a copy that shares the package data and, until its first rebuild, the textures. The link
// and the output records are not taken over, so the copy does not use the source's kit handle.
ProceduralMaterial* ProceduralMaterial::CreateInstanceCopy()
{
    ProceduralMaterial* copy = static_cast<ProceduralMaterial*>(
        Object::Produce(&ProceduralMaterial::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (copy == nullptr)
        return nullptr;
    // The fresh object is reset and awakened with default values; everything taken from the source
    // is written afterwards so that neither step can overwrite it.
    copy->Reset();
    copy->AwakeAfterLoad(4);
    // The Material side as a plain instance copy has it.
    copy->SetShader(GetShader());
    copy->CopySettingsFrom(*this);
    copy->GetSavedProperties() = GetSavedProperties();
    copy->m_SubstancePackage = m_SubstancePackage;
    copy->m_Data.prototypeName = m_Data.prototypeName;
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_GenerateMipmaps = m_GenerateMipmaps;
    copy->m_Textures = m_Textures;
    copy->m_AnimationUpdateRate = m_AnimationUpdateRate;
    copy->m_Data.inputs = m_Data.inputs;
    copy->m_Data.SetPackageData(m_Data.package);
    copy->m_Data.loadingBehavior = m_Data.loadingBehavior;
    copy->m_Data.hash = m_Data.hash;
    // For example, flags 0x24 become 0x8C: 0x20 is removed, and 0x80 (instance copy) and 0x8
    // (shares textures) are added. The other bits carry over, so a copy of a frozen material is
    // frozen too.
    copy->m_Data.flags = (m_Data.flags & ~kProceduralSizeAndSeedFixed) | kProceduralInstanceCopy |
                         kProceduralSharesClonedTextures;
    if (!IsFrozen())
        copy->BindTextureSlots();
    return copy;
}

// Takes over the record a render worked on, with its link, outputs and flags.
void ProceduralMaterial::MergeFromData(const ProceduralMaterialData& copy)
{
    // Values scripts set while the worker rendered survive the merge.
    std::vector<SubstanceValue> kept;
    kept.reserve(m_Data.inputs.size());
    for (const SubstanceInput& input : m_Data.inputs)
        kept.push_back(input.value);
    // Saved before the assignment replaces the record; an id of 0 means none was set yet, and the
    // instance id is used.
    const int32_t id = m_Data.material != 0 ? m_Data.material : GetInstanceID();
    m_Data = copy;
    m_Data.material = id;
    // Values are matched by position, up to the shorter of the two lists. If a script set an input
    // to 0.8 while the worker rendered 0.5, it stays 0.8.
    for (size_t i = 0; i < kept.size() && i < m_Data.inputs.size(); ++i)
        m_Data.inputs[i].value = kept[i];
    // Comes last, as it works from the output records that the merge just brought in.
    m_Data.StoreOutputsInTextures();
}

// ---------------------------------------------------------------------------
// Properties

void ProceduralMaterial::SetAnimationUpdateRate(int32_t rate)
{
    if (!ErrorIfFrozen("animationUpdateRate"))
        m_AnimationUpdateRate = rate;
}

// An animated material counts as generated at load whatever its behaviour; otherwise behaviours 1
// to 4 do.
bool ProceduralMaterial::IsLoadTimeGenerated() const
{
    return (m_Data.flags & kProceduralAnimated) != 0 || !IsUncachedLoadBehaviour(m_Data.loadingBehavior);
}

// Writes behaviour 1 or 0 outright, so a caching behaviour is not kept: true on a material with 4
// leaves 1.
void ProceduralMaterial::SetLoadTimeGenerated(bool generated)
{
    if (!ErrorIfFrozen("isLoadTimeGenerated"))
        m_Data.loadingBehavior = generated ? kProceduralLoadingGenerate : kProceduralLoadingDoNothing;
}

// Changes only the flag; no rebuild is queued here.
void ProceduralMaterial::SetReadable(bool readable)
{
    if (ErrorIfFrozen("isReadable"))
        return;
    if (readable)
        m_Data.flags |= kProceduralReadable;
    else
        m_Data.flags &= ~kProceduralReadable;
}

// The size belongs to the linked data, so a material without a link answers 4.
int32_t ProceduralMaterial::GetCacheSize() const
{
    return m_Data.linked != nullptr ? m_Data.linked->cacheSize : 4;
}

// ---------------------------------------------------------------------------

void ReloadAllProceduralMaterials(bool unload, bool regenerate)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(ProceduralMaterial::GetTypeStatic(), materials, true);
    if (materials.empty())
        return;
    // Queued work is finished first, so that textures are not unloaded while a render for them is
    // under way.
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->WaitForQueue();
    for (Object* object : materials)
    {
        ProceduralMaterial& material = *static_cast<ProceduralMaterial*>(object);
        const bool baked = material.GetLoadingBehavior() == kProceduralLoadingBakeAndDiscard;
        // Stays true when nothing is to be unloaded, so a call with only `regenerate` set rebuilds
        // each material that can be.
        bool allGenerated = true;
        if (unload)
        {
            for (PPtr<ProceduralTexture>& entry : material.GetTextures())
            {
                ProceduralTexture* texture = entry.Resolve();
                if (texture == nullptr)
                    continue;
                // A BakeAndDiscard texture holds its baked pixels, not a
                // generated image: it is uploaded again from them.
                const bool uploaded = texture->GetState() == kProceduralTextureGenerated ||
                                      (baked && texture->GetState() == kProceduralTextureBaked);
                if (uploaded)
                    texture->UnloadFromGfxDevice(false);
                else
                    allGenerated = false;
            }
        }
        if (!regenerate || !allGenerated)
            continue;
        if (baked)
        {
            for (PPtr<ProceduralTexture>& entry : material.GetTextures())
                if (ProceduralTexture* texture = entry.Resolve())
                    texture->UploadToGfxDevice();
        }
        else
        {
            // The input values have not changed, so without the force bits a render could find
            // nothing to do.
            ForceEveryInput(material.GetData());
            if ((material.GetFlags() & kProceduralSharesClonedTextures) != 0)
                material.RebuildWithTextureClones(true);
            else if (!material.IsFrozen())
                material.RebuildTextures();
        }
    }
    // Waits again so that the rebuilds queued above are done when the function returns.
    if (system != nullptr)
        system->WaitForQueue();
}
