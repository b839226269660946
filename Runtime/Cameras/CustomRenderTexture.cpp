/*
 * Turns a texture's update zones into packed arrays and draw commands, keeps an optional twin
 * texture to draw into, and records which custom textures feed which. Setters, CheckConsistency
 * and a read only mark the zones dirty; RebuildZoneData later does the work, reading zones in
 * m_CurrentUpdateZoneSpace, which CheckConsistency brings in line with the requested space.
 * Dependency edges are held as instance ids on both ends, so adding or removing one touches two
 * textures. RebuildDependencies records material hashes that MaterialsChanged compares afterwards.
 * GetRenderTarget returns whatever SyncSecondBuffer last left in place.
 */
#include "Runtime/Cameras/CustomRenderTexture.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/CustomRenderTextureManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Shaders/Material.h"

ORVEX_IMPLEMENT_CLASS(CustomRenderTexture, 86)

namespace
{
constexpr uint32_t kZonesPerCommand = 16;

// The dependency sets hold ids rather than pointers, so a texture destroyed in the meantime
// resolves to null here instead of leaving a dangling pointer. Callers must skip null.
CustomRenderTexture* FindCustomTexture(int32_t instanceID)
{
    Object* object = InstanceIDToObject(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(CustomRenderTexture::GetTypeStatic()))
        return nullptr;
    return static_cast<CustomRenderTexture*>(object);
}

// The type test comes before the cast because a material slot can hold an ordinary texture; such a
// texture gives null and creates no dependency edge.
CustomRenderTexture* AsCustomTexture(Texture* texture)
{
    if (texture == nullptr || !texture->IsDerivedFrom(CustomRenderTexture::GetTypeStatic()))
        return nullptr;
    return static_cast<CustomRenderTexture*>(texture);
}

// One NaN or infinite component is enough to fail; the read uses this to turn down a zone list
// before it reaches the zone arithmetic.
bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

// Call order and names are the stored layout of a zone, so a change to either changes what
// existing data reads as.
template<class TransferFunction>
void UpdateZoneInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(updateZoneCenter, "updateZoneCenter");
    transfer.Transfer(updateZoneSize, "updateZoneSize");
    transfer.Transfer(rotation, "rotation");
    transfer.Transfer(passIndex, "passIndex");
    transfer.Transfer(needSwap, "needSwap");
    // The bool before it leaves the stream at an odd offset; the padding makes the next zone in
    // the array start aligned.
    transfer.Align();
}

// Construction does not touch the manager; AwakeAfterLoad adds the texture to it.
CustomRenderTexture::CustomRenderTexture(MemoryLabel label, ObjectCreationMode mode)
    : RenderTexture(label, mode), m_DrawCommands(kMemTexture), m_UpdateZones(kMemTexture),
      m_ZoneCenters(kMemTexture), m_ZoneSizesAndRotations(kMemTexture), m_ZonePrimitiveIDs(kMemTexture)
{
}

CustomRenderTexture::~CustomRenderTexture()
{
    // A texture destroyed without its clean-up leaves no entry behind.
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPointer())
        manager->ForgetTexture(*this);
}

void CustomRenderTexture::AwakeAfterLoad(int32_t awakeMode)
{
    // Cleared before the base class runs, so that its validation already sees a description
    // without depth.
    SetDepthFormat(0);
    RenderTexture::AwakeAfterLoad(awakeMode);
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPointer())
        manager->AddTexture(*this);
}

void CustomRenderTexture::CheckConsistency()
{
    RenderTexture::CheckConsistency();
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPointer())
        manager->RefreshTextureLists(*this);
    if (m_UpdatePeriod < 0.0f)
        m_UpdatePeriod = 0.0f;
    // Set even when no conversion follows: in pixel space the default zone is built from the
    // texture's size, which may have changed.
    m_ZonesDirty = true;
    if (m_CurrentUpdateZoneSpace != m_UpdateZoneSpace)
    {
        // Convert first, then record the new space. The recorded space is what stops the next call
        // from scaling the same zones again.
        ConvertZoneSpace();
        m_CurrentUpdateZoneSpace = m_UpdateZoneSpace;
    }
}

void CustomRenderTexture::CleanupBeforeDestroy()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPointer())
        manager->RemoveTexture(*this);
    else
    {
        // Without a manager the texture unlinks itself from both directions of the graph, so that
        // no other texture keeps its id.
        ClearDependencies();
        ClearDependents();
    }
    RenderTexture::CleanupBeforeDestroy();
    DestroySecondBuffer();
}

Material* CustomRenderTexture::GetMaterial() const
{
    return m_Material.Resolve();
}

// Stores the reference only and leaves the recorded hash alone; MaterialsChanged notices a new
// material when its content hash differs from that record.
void CustomRenderTexture::SetMaterial(Material* material)
{
    m_Material = PPtr<Material>(material);
}

Material* CustomRenderTexture::GetInitMaterial() const
{
    return m_InitMaterial.Resolve();
}

void CustomRenderTexture::SetInitMaterial(Material* material)
{
    m_InitMaterial = PPtr<Material>(material);
}

Texture* CustomRenderTexture::GetInitTexture() const
{
    return m_InitTexture.Resolve();
}

void CustomRenderTexture::SetInitTexture(Texture* texture)
{
    m_InitTexture = PPtr<Texture>(texture);
}

// The values are taken to be in m_CurrentUpdateZoneSpace, the space RebuildZoneData reads them in.
void CustomRenderTexture::SetUpdateZones(const dynamic_array<UpdateZoneInfo>& zones)
{
    m_UpdateZones = zones;
    m_ZonesDirty = true;
}

// The flag decides which extra copies are emitted, so the arrays built under the old setting are
// stale.
void CustomRenderTexture::SetWrapUpdateZones(bool wrap)
{
    m_WrapUpdateZones = wrap;
    m_ZonesDirty = true;
}

// Falls back to the texture itself while no second buffer exists, for instance before the first
// SyncSecondBuffer or after a failed creation, so the result is never null.
RenderTexture* CustomRenderTexture::GetRenderTarget()
{
    if (m_DoubleBuffered && m_SecondBuffer != nullptr)
        return m_SecondBuffer;
    return this;
}

// The cast makes other negative indices huge: -2 becomes 4294967294, which matches only if
// m_ShaderPass holds that same value.
bool CustomRenderTexture::UsesTexturePass(int32_t passIndex) const
{
    return passIndex == -1 || uint32_t(passIndex) == m_ShaderPass;
}

// --- Zones ------------------------------------------------------------------

void CustomRenderTexture::RebuildZoneData()
{
    if (!m_ZonesDirty)
        return;
    // The three arrays and the commands are cleared together because they describe one another:
    // the commands' zone counts add up to the length of each array.
    m_ZoneCenters.clear();
    m_ZoneSizesAndRotations.clear();
    m_ZonePrimitiveIDs.clear();
    m_DrawCommands.clear();
    if (m_UpdateZones.empty())
    {
        // The default zone must be in the current space too: a 256 x 128 x 1 texture gets centre
        // (128, 64, 0.5) and size (256, 128, 1) in pixels, or centre 0.5 and size 1 when
        // normalized.
        const float w = float(GetWidth()), h = float(GetHeight()), d = float(GetVolumeDepth());
        if (m_CurrentUpdateZoneSpace == kUpdateZonePixel)
            AddZone(Vector4f(w / 2, h / 2, d / 2, 0), Vector4f(w, h, d, 0), 0, -1, false);
        else
            AddZone(Vector4f(0.5f, 0.5f, 0.5f, 0), Vector4f(1, 1, 1, 0), 0, -1, false);
    }
    for (size_t i = 0; i < m_UpdateZones.size(); ++i)
    {
        const UpdateZoneInfo& zone = m_UpdateZones[i];
        const Vector3f& c = zone.updateZoneCenter;
        const Vector3f& s = zone.updateZoneSize;
        // The primitive id is the zone's index in m_UpdateZones. Wrapped copies repeat it, so with
        // wrapping it is not a position in the arrays.
        AddZone(Vector4f(c.x, c.y, c.z, 0), Vector4f(s.x, s.y, s.z, zone.rotation), uint32_t(i), zone.passIndex,
                zone.needSwap);
        if (m_WrapUpdateZones)
            AddWrappedZones(zone, uint32_t(i));
    }
    m_ZonesDirty = false;
}

// Appends one entry to each array, then extends the last command or opens a new one. Commands
// carry no start index: a command's first zone is the sum of the counts before it, so zones must
// be added in drawing order.
void CustomRenderTexture::AddZone(const Vector4f& center, const Vector4f& sizeAndRotation, uint32_t primitive,
                                  int32_t pass, bool swap)
{
    m_ZoneCenters.push_back(center);
    m_ZoneSizesAndRotations.push_back(sizeAndRotation);
    m_ZonePrimitiveIDs.push_back(primitive);
    if (!m_DrawCommands.empty())
    {
        ZoneDrawCommand& last = m_DrawCommands.back();
        // The command keeps the pass of its first zone. With m_ShaderPass 2, zones of passes -1,
        // 2, 0, -1 give three commands: pass -1 with two zones, pass 0 with one, pass -1 with one.
        const bool samePass = pass == last.pass || (UsesTexturePass(pass) && UsesTexturePass(last.pass));
        // Only the new zone's swap flag matters: a plain zone may join a command that a swapping
        // zone opened. Forty plain zones of one pass split into 16, 16 and 8.
        if (last.zoneCount < kZonesPerCommand && !swap && samePass)
        {
            ++last.zoneCount;
            return;
        }
    }
    m_DrawCommands.push_back({pass, 1, swap});
}

// Tests a circle around the zone, its radius being half the zone's diagonal, so rotation needs no
// separate handling. A circle can cross an edge that the zone itself does not reach; the extra
// copy then lies outside the texture.
void CustomRenderTexture::AddWrappedZones(const UpdateZoneInfo& zone, uint32_t primitive)
{
    const bool pixels = m_CurrentUpdateZoneSpace == kUpdateZonePixel;
    const float W = pixels ? float(GetWidth()) : 1.0f;
    const float H = pixels ? float(GetHeight()) : 1.0f;
    const float cx = zone.updateZoneCenter.x, cy = zone.updateZoneCenter.y, cz = zone.updateZoneCenter.z;
    // Dividing by W and H brings both spaces to 0..1, so the edge tests below serve pixels and
    // normalized zones alike.
    const float u = cx / W, v = cy / H;
    const float rx = zone.updateZoneSize.x / (2 * W), ry = zone.updateZoneSize.y / (2 * H);
    const float r = std::sqrt(rx * rx + ry * ry);
    // Example, normalized: centre (0.9, 0.5) and size 0.4 x 0.4 give r = 0.283. Then u + r = 1.183
    // sets right, while v + r = 0.783 and v - r = 0.217 set neither top nor bottom; one copy is
    // added at x = -0.1.
    const bool right = u + r > 1.0f, left = u - r < 0.0f, top = v + r > 1.0f, bottom = v - r < 0.0f;
    const Vector4f size(zone.updateZoneSize.x, zone.updateZoneSize.y, zone.updateZoneSize.z, zone.rotation);
    struct Copy
    {
        bool when;
        float dx, dy;
    };
    // A zone over a corner also shows in the opposite corner, hence the four combined shifts.
    // Opposite flags can both be set: a full-size centred zone has r = 0.707 and yields all eight
    // copies, nine entries with the zone itself.
    const Copy copies[] = {
        {right, -W, 0},           {left, W, 0},           {top, 0, -H},           {bottom, 0, H},
        {right && top, -W, -H},   {right && bottom, -W, H}, {left && top, W, -H}, {left && bottom, W, H},
    };
    for (const Copy& copy : copies)
    {
        if (copy.when)
            AddZone(Vector4f(cx + copy.dx, cy + copy.dy, cz, 0), size, primitive, zone.passIndex, zone.needSwap);
    }
}

// Scales centres and sizes by the texture's present dimensions; rotation has no unit of length and
// stays. At width 256, x = 0.5 becomes 128 and back. The direction comes from the requested space
// alone, so call this only when the current space differs.
void CustomRenderTexture::ConvertZoneSpace()
{
    const Vector3f extent{float(GetWidth()), float(GetHeight()), float(GetVolumeDepth())};
    const bool toPixels = m_UpdateZoneSpace == kUpdateZonePixel;
    auto convert = [&](Vector3f& v)
    {
        if (toPixels)
            v = Vector3f(v.x * extent.x, v.y * extent.y, v.z * extent.z);
        else
            v = Vector3f(v.x / extent.x, v.y / extent.y, v.z / extent.z);
    };
    for (UpdateZoneInfo& zone : m_UpdateZones)
    {
        convert(zone.updateZoneCenter);
        convert(zone.updateZoneSize);
    }
}

// Returns one range that spans all zones, gaps included: zones over slices 1 to 2 and 6 to 7 give
// a range from 1 up to 7.
void CustomRenderTexture::GetUpdateSliceRange(int32_t& first, int32_t& end) const
{
    const int32_t depth = GetVolumeDepth();
    if (m_UpdateZones.empty())
    {
        first = 0;
        end = depth;
        return;
    }
    // In double precision and clamped before the truncation: zones come from
    // files and may reach far beyond the volume.
    const double scale = m_CurrentUpdateZoneSpace == kUpdateZonePixel ? 1.0 : double(depth);
    // The bound also keeps the cast to int64_t and the later sum of start and size well within
    // range.
    auto slice = [](double value) { return int64_t(std::trunc(std::clamp(value, -1.0e9, 1.0e9))); };
    int64_t lowest = 0, highest = 0;
    for (size_t i = 0; i < m_UpdateZones.size(); ++i)
    {
        const UpdateZoneInfo& zone = m_UpdateZones[i];
        const double size = double(zone.updateZoneSize.z);
        // Example with depth 8, normalized: centre 0.5 and size 0.25 give start (0.5 - 0.125) * 8
        // = 3 and stop 3 + 2 = 5, so slices 3 and 4 are updated.
        const int64_t start = slice((double(zone.updateZoneCenter.z) - size / 2) * scale);
        const int64_t stop = start + slice(size * scale);
        // The first zone seeds the minimum; starting from the initial 0 would pull every range
        // down to slice 0.
        lowest = i == 0 ? start : std::min(lowest, start);
        highest = std::max(highest, stop);
    }
    // Slices outside the volume are never bound.
    first = int32_t(std::clamp<int64_t>(lowest, 0, depth));
    // Using first as the lower bound keeps the range from inverting. With depth 8, a zone over
    // slices 10 to 12 gives first = 8 and end = 8, an empty range.
    end = int32_t(std::clamp<int64_t>(highest, first, depth));
}

// --- Second buffer ----------------------------------------------------------

bool CustomRenderTexture::SecondBufferMatches() const
{
    // Needs a second buffer; SyncSecondBuffer tests for null first. The properties compared are
    // the ones CreateSecondBuffer copies. Comparing one that is not copied could make the buffer
    // be rebuilt at each sync.
    const RenderTexture& b = *m_SecondBuffer;
    return b.GetWidth() == GetWidth() && b.GetHeight() == GetHeight() && b.GetVolumeDepth() == GetVolumeDepth() &&
           b.GetColorFormat() == GetColorFormat() && b.GetDimension() == GetDimension() &&
           b.GetSRGBReadWrite() == GetSRGBReadWrite() && b.GetMipMap() == GetMipMap() &&
           b.GetAutoGenerateMips() == GetAutoGenerateMips() && b.GetDepthFormat() == GetDepthFormat();
}

// Expects m_SecondBuffer to be null already, since the pointer is overwritten. If the object
// cannot be produced it stays null, and the next sync tries again.
void CustomRenderTexture::CreateSecondBuffer()
{
    RenderTexture* buffer = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemTexture, kObjectCreateRegisterLocked));
    if (buffer == nullptr)
        return;
    buffer->Reset();
    buffer->AwakeAfterLoad(0);
    buffer->SetHideFlags(kHideAndDontSave);
    buffer->SetName(FormatString("%s_2", GetName()).c_str());
    // The whole description is copied before Create is called.
    buffer->SetColorFormat(GetColorFormat());
    buffer->SetWidth(GetWidth());
    buffer->SetHeight(GetHeight());
    buffer->SetVolumeDepth(GetVolumeDepth());
    buffer->SetSRGBReadWrite(GetSRGBReadWrite());
    buffer->SetMipMap(GetMipMap());
    buffer->SetAutoGenerateMips(GetAutoGenerateMips());
    buffer->SetDepthFormat(GetDepthFormat());
    buffer->SetDimension(GetDimension());
    buffer->Create();
    m_SecondBuffer = buffer;
}

// This class owns the buffer through a raw pointer; clearing it makes a repeated call harmless and
// sends GetRenderTarget back to the texture itself.
void CustomRenderTexture::DestroySecondBuffer()
{
    if (m_SecondBuffer == nullptr)
        return;
    m_SecondBuffer->Release();
    DestroyAndFreeObject(m_SecondBuffer);
    m_SecondBuffer = nullptr;
}

// Any difference in description replaces the buffer rather than adjusting it, so pointers from
// GetSecondBuffer or GetRenderTarget must not be kept across this call.
void CustomRenderTexture::SyncSecondBuffer()
{
    if (!m_DoubleBuffered)
    {
        DestroySecondBuffer();
        return;
    }
    if (m_SecondBuffer != nullptr && SecondBufferMatches())
        return;
    DestroySecondBuffer();
    CreateSecondBuffer();
}

// --- Dependencies -----------------------------------------------------------

bool CustomRenderTexture::MaterialsChanged() const
{
    if (Material* material = m_Material.Resolve(); material != nullptr)
    {
        if (material->ComputeContentHash() != m_UpdateMaterialHash)
            return true;
    }
    // The initialization material counts only while it is the chosen source. RebuildDependencies
    // stores 0 for it otherwise, so switching the source to it normally shows up as a change here.
    if (m_InitSource == kCustomTextureInitMaterial)
    {
        if (Material* material = m_InitMaterial.Resolve(); material != nullptr)
            return material->ComputeContentHash() != m_InitMaterialHash;
    }
    return false;
}

// Records the hashes and rebuilds the outgoing edges from the initial texture and both materials.
// The initialization material contributes edges whatever the source is; only its hash depends on
// the source.
void CustomRenderTexture::RebuildDependencies()
{
    Material* material = m_Material.Resolve();
    Material* initMaterial = m_InitMaterial.Resolve();
    m_UpdateMaterialHash = material != nullptr ? material->ComputeContentHash() : 0;
    m_InitMaterialHash =
        m_InitSource == kCustomTextureInitMaterial && initMaterial != nullptr ? initMaterial->ComputeContentHash() : 0;
    // Old edges go first; otherwise a texture no longer sampled would still list this one as a
    // dependent.
    ClearDependencies();
    if (CustomRenderTexture* init = AsCustomTexture(m_InitTexture.Resolve()); init != nullptr && init != this)
    {
        m_Dependencies.insert(init->GetInstanceID());
        init->m_Dependents.insert(GetInstanceID());
    }
    CollectDependencies(material);
    CollectDependencies(initMaterial);
}

void CustomRenderTexture::CollectDependencies(Material* material)
{
    if (material == nullptr)
        return;
    material->GetProperties();
    for (const auto& entry : material->GetSavedProperties().m_TexEnvs)
    {
        CustomRenderTexture* other = AsCustomTexture(entry.second.texture.Resolve());
        // Skipping itself keeps self-edges out of the sets, so clearing them never erases from the
        // set being walked.
        if (other == nullptr || other == this)
            continue;
        m_Dependencies.insert(other->GetInstanceID());
        other->m_Dependents.insert(GetInstanceID());
    }
}

// Removes the far end of each edge before dropping the ids, which are needed to find it. Ids that
// no longer resolve are skipped.
void CustomRenderTexture::ClearDependencies()
{
    for (int32_t id : m_Dependencies)
    {
        if (CustomRenderTexture* other = FindCustomTexture(id))
            other->m_Dependents.erase(GetInstanceID());
    }
    m_Dependencies.clear();
}

void CustomRenderTexture::ClearDependents()
{
    for (int32_t id : m_Dependents)
    {
        if (CustomRenderTexture* other = FindCustomTexture(id))
        {
            // Zeroed hashes no longer match the dependent's materials, so its MaterialsChanged
            // reports true unless a material's content itself hashes to 0.
            other->ForgetMaterialHashes();
            other->m_Dependencies.erase(GetInstanceID());
        }
    }
    m_Dependents.clear();
}

// The result list doubles as the visited set, so cycles end and shared dependencies appear once.
// The search through it is linear, which suits small graphs.
void CustomRenderTexture::GetDependencyClosure(dynamic_array<CustomRenderTexture*>& closure) const
{
    closure.clear();
    dynamic_array<const CustomRenderTexture*> stack(kMemTempAlloc);
    stack.push_back(this);
    while (!stack.empty())
    {
        const CustomRenderTexture* at = stack.back();
        stack.pop_back();
        // Reversed, so that the first dependency is visited first.
        for (auto id = at->m_Dependencies.rbegin(); id != at->m_Dependencies.rend(); ++id)
        {
            CustomRenderTexture* other = FindCustomTexture(*id);
            if (other == nullptr || other == this ||
                std::find(closure.begin(), closure.end(), other) != closure.end())
                continue;
            // Appended when found, not when expanded: dependencies 5 and 9 enter the list as 9, 5,
            // yet 5 is expanded first. Do not rely on the list as an update order.
            closure.push_back(other);
            stack.push_back(other);
        }
    }
}

// --- Stored form ------------------------------------------------------------

template<class TransferFunction>
void CustomRenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Enumerated values, zones and flags pass through locals, so that a read can check them before
    // any field changes. When writing, the locals simply carry the current values.
    int32_t initSource = m_InitSource, updateMode = m_UpdateMode, initMode = m_InitializationMode;
    int32_t space = m_UpdateZoneSpace, currentSpace = m_CurrentUpdateZoneSpace;
    dynamic_array<UpdateZoneInfo> zones(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        zones = m_UpdateZones;
    uint8_t doubleBuffered = m_DoubleBuffered ? 1 : 0, wrap = m_WrapUpdateZones ? 1 : 0;
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(initSource, "m_InitSource");
    transfer.Transfer(m_InitMaterial, "m_InitMaterial");
    transfer.Transfer(m_InitColor, "m_InitColor");
    transfer.Transfer(m_InitTexture, "m_InitTexture");
    transfer.Transfer(updateMode, "m_UpdateMode");
    transfer.Transfer(initMode, "m_InitializationMode");
    transfer.Transfer(space, "m_UpdateZoneSpace");
    transfer.Transfer(currentSpace, "m_CurrentUpdateZoneSpace");
    transfer.Transfer(zones, "m_UpdateZones");
    transfer.Transfer(m_UpdatePeriod, "m_UpdatePeriod");
    transfer.Align();
    transfer.Transfer(m_ShaderPass, "m_ShaderPass");
    transfer.Transfer(m_CubemapFaceMask, "m_CubemapFaceMask");
    // Stored as one byte under the type name "bool"; the Align after each flag is part of the
    // layout.
    transfer.TransferWithTypeString(doubleBuffered, "m_DoubleBuffered", "bool", kNoTransferFlags);
    transfer.Align();
    transfer.TransferWithTypeString(wrap, "m_WrapUpdateZones", "bool", kNoTransferFlags);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        auto report = [&](const char* problem)
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "Corrupt texture '%s' in '%s': %s; it keeps its value",
                         GetName(), transfer.GetCachedReader().GetPathName(), problem);
        };
        // Accepts 0 to highest inclusive. An update mode of 3 against a highest of 2 is reported
        // and the field is left alone; the other fields are still read.
        auto keep = [&](int32_t value, int32_t highest, int32_t& field, const char* problem)
        {
            if (value >= 0 && value <= highest)
                field = value;
            else
                report(problem);
        };
        keep(initSource, kCustomTextureInitMaterial, m_InitSource, "an initialization source outside 0..1");
        keep(updateMode, kCustomTextureOnRequest, m_UpdateMode, "an update mode outside 0..2");
        keep(initMode, kCustomTextureOnRequest, m_InitializationMode, "an initialization mode outside 0..2");
        keep(space, kUpdateZonePixel, m_UpdateZoneSpace, "an update zone space outside 0..1");
        keep(currentSpace, kUpdateZonePixel, m_CurrentUpdateZoneSpace, "a current zone space outside 0..1");
        // The list is taken or refused as a whole: one bad zone keeps the entire previous list. An
        // empty list passes and means the default zone.
        const bool finite = std::all_of(zones.begin(), zones.end(), [](const UpdateZoneInfo& zone)
                                        { return Finite(zone.updateZoneCenter) && Finite(zone.updateZoneSize) &&
                                                 std::isfinite(zone.rotation); });
        if (finite)
            m_UpdateZones = zones;
        else
            report("an update zone with a non-finite value");
        // Replaced by 0 without a report; a negative period is left for CheckConsistency.
        if (!std::isfinite(m_UpdatePeriod))
            m_UpdatePeriod = 0.0f;
        m_DoubleBuffered = doubleBuffered != 0;
        m_WrapUpdateZones = wrap != 0;
        // The derived arrays still describe the zones from before the read. If the two stored
        // spaces differ, the next CheckConsistency converts the zones.
        m_ZonesDirty = true;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(CustomRenderTexture)
