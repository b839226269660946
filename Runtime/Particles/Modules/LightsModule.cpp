// The lights module (LightsModule.h): the stored form, the light marks of
// new particles, the placement of pooled light instances after each step and
// the hand-over of the visible ones to a culling pass.

#include "Runtime/Particles/Modules/LightsModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRendererData.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
constexpr char kLightReferenceTypeName[] = "PPtr<Light>";
// The two keys are added to a particle's seed in Update, so the range and intensity curves draw
// different random values from one seed. Changing a key changes the look of every effect that uses
// random curves.
constexpr uint32_t kRangeCurveKey = 0xAAA0982Au;
constexpr uint32_t kIntensityCurveKey = 0x5B5B290Au;
constexpr float kSmallestScale = 0.00001f;
// Motion at or below this length counts as rest, which keeps MotionRotation from dividing by a
// length near zero.
constexpr float kSmallestDirection = 9.999999747e-6f;
constexpr float kSmallestVisible = 1e-6f;

void ReleaseAll(dynamic_array<LightRenderData*>& list)
{
    for (LightRenderData* instance : list)
        ReleaseLightRenderData(instance);
    // Emptying the list matters as much as the releases: its pointers no longer carry a reference
    // and must not be released twice.
    list.clear();
}

float CurveAt(const MinMaxCurve& curve, float t, float random)
{
    // Both inputs are spread over four lanes, so each lane holds the same result and the first one
    // is enough.
    return curve.Evaluate4(Lanes4(t), Lanes4(random))[0];
}

// The instance's rotation looks along the particle's motion, (1, 0, 0) at
// rest, turned into the world.
Quaternionf MotionRotation(const ManagedParticle& particle, const Matrix4x4f& transform)
{
    // Velocity set by the modules counts as well, so the light turns with the motion actually
    // seen.
    Vector3f d = particle.velocity + particle.animatedVelocity;
    const float length = Magnitude(d);
    d = length > kSmallestDirection ? d / length : Vector3f(1.0f, 0.0f, 0.0f);
    d = transform.MultiplyVector3(d);
    Quaternionf rotation = Quaternionf::Identity();
    // Motion straight up or down is parallel to the first up axis and leaves the roll undefined;
    // the second try takes x as up instead.
    if (!LookRotationToQuaternion(d, Vector3f(0.0f, 1.0f, 0.0f), rotation))
        LookRotationToQuaternion(d, Vector3f(1.0f, 0.0f, 0.0f), rotation);
    return rotation;
}
} // namespace

LightsModule::~LightsModule()
{
    ReleaseLightRenderData(m_Template);
    m_Template = nullptr;
    // A holder outside the module keeps its instance alive till it lets go.
    ReleaseAll(m_InUse);
    ReleaseAll(m_Pool);
}

void LightsModule::Reset()
{
    // The constructor runs this too. The private members' initializers have finished by then, so
    // the releases below meet a null template and empty lists.
    ratio = 0.0f;
    randomDistribution = true;
    light = 0;
    useParticleColor = true;
    sizeAffectsRange = true;
    alphaAffectsIntensity = true;
    SetConstantCurve(rangeCurve, 1.0f);
    SetConstantCurve(intensityCurve, 1.0f);
    maxLights = 20;
    random.SetSeed(0);
    accumulator = 0.0f;
    ReleaseLightRenderData(m_Template);
    m_Template = nullptr;
    m_TemplateInstanceID = 0;
    // Instances are pooled here, not freed; only the destructor drops the module's references to
    // them.
    ReleaseLights();
}

void LightsModule::CheckConsistency()
{
    // A stored NaN reads as no light at all.
    ratio = ratio >= 0.0f ? std::min(ratio, 1.0f) : 0.0f;
    // The negated comparison also catches NaN, which `scalar < 0.0f` would let through.
    if (!(rangeCurve.scalar >= 0.0f))
        rangeCurve.SetScalar(0.0f);
    if (!(intensityCurve.scalar >= 0.0f))
        intensityCurve.SetScalar(0.0f);
    maxLights = std::max(maxLights, 0);
}

void LightsModule::ResetRandom(uint32_t randomSeed)
{
    random.SetSeed(randomSeed);
    accumulator = 0.0f;
}

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    ClassNamedPPtr<kLightReferenceTypeName> reference;
    reference.SetInstanceID(light);
    if constexpr (TransferFunction::IsRemapping())
    {
        // A remapping pass only translates object identifiers, so the reference is the one field
        // it has to see.
        transfer.Transfer(reference, "light");
        light = reference.GetInstanceID();
        return;
    }
    else
    {
        TransferEnabled(transfer);
        // The order and the names are the stored form. "color", "range" and "intensity" belong to
        // the three bools, not to the curves or to values of those kinds.
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(reference, "light");
        light = reference.GetInstanceID();
        transfer.Transfer(randomDistribution, "randomDistribution");
        transfer.Transfer(useParticleColor, "color");
        transfer.Transfer(sizeAffectsRange, "range");
        transfer.Transfer(alphaAffectsIntensity, "intensity");
        transfer.Transfer(rangeCurve, "rangeCurve");
        transfer.Transfer(intensityCurve, "intensityCurve");
        transfer.Transfer(maxLights, "maxLights");
    }
}

void LightsModule::PrepareFrame()
{
    // A missing object, or one of another class, gives no template.
    Light* template_ = PPtr<Light>::FromInstanceID(light).Resolve();
    // Without a template the remembered identifier is passed back unchanged, so the same light
    // returning later doesn't count as a different one.
    if (template_ == nullptr)
        HoldTemplate(nullptr, m_TemplateInstanceID);
    else
        HoldTemplate(template_->GetSharedLightData(), template_->GetInstanceID());
}

void LightsModule::HoldTemplate(LightRenderData* data, int32_t lightInstanceID)
{
    ReleaseLightRenderData(m_Template);
    m_Template = AcquireLightRenderData(data);
    // New data from the same light doesn't pool the instances here; Update copies the whole record
    // into each of them anyway.
    if (data != nullptr && lightInstanceID != m_TemplateInstanceID)
    {
        ReleaseLights();
        m_TemplateInstanceID = lightInstanceID;
    }
}

void LightsModule::MarkNewParticles(ParticleArrays& particles, uint32_t first, uint32_t count, uint32_t requested)
{
    if (!particles.hasLightData)
        return;
    // Fewer particles may exist than the caller names, so the end is clamped to the array's count.
    const uint32_t end = std::min(first + count, particles.GetCount());
    for (uint32_t i = first; i < end; ++i)
    {
        bool lit = false;
        if (randomDistribution)
        {
            // u can be exactly 0, and `ratio >= u` would then light a particle at ratio 0. No
            // random number is drawn in that case.
            if (ratio != 0.0f)
            {
                // The low 23 bits are scaled to 0 through 1 with both ends included, so a ratio of
                // 1 lights every particle.
                const float u = float(double(random.GetNext() & 0x7FFFFFu) * 1.1920930376163597e-7);
                lit = ratio >= u;
            }
        }
        else if (i - first < requested)
        {
            // At ratio 0.25 the sum runs 0.25, 0.5, 0.75, 1.0, so every fourth particle is lit.
            // The remainder is kept across calls, so small bursts still add up. Particles past
            // `requested` stay unlit and don't advance it.
            accumulator += ratio;
            if (accumulator >= 1.0f)
            {
                lit = true;
                accumulator -= 1.0f;
            }
        }
        // Unlit particles are written too, so no earlier value in the slot can pass for a mark.
        particles.lightData[i] = lit ? 1.0f : 0.0f;
    }
}

void LightsModule::ReleaseLights()
{
    // The placed ones go to the pool's front in placement order, so the
    // same particles take the same instances next time.
    if (m_InUse.empty())
        return;
    // With A and B placed and C pooled, the joined list is A, B, C, and that becomes the pool.
    // Pointers only move between the lists; no reference count changes.
    for (LightRenderData* instance : m_Pool)
        m_InUse.push_back(instance);
    m_Pool.clear();
    for (LightRenderData* instance : m_InUse)
        m_Pool.push_back(instance);
    m_InUse.clear();
}

LightRenderData* LightsModule::TakeInstance(PoolScan& scan)
{
    // One pass over the pool per update: instances still held elsewhere
    // are kept at its front, taken ones leave it.
    while (scan.next < m_Pool.size())
    {
        LightRenderData* candidate = m_Pool[scan.next++];
        // A count of 1 means that only the module holds the record, so Update may rebuild it. The
        // acquire load keeps those writes from moving ahead of this check.
        if (candidate->m_RefCount.load(std::memory_order_acquire) == 1)
            return candidate;
        // `kept` never passes `next`, so this only overwrites slots already looked at. A returned
        // instance's slot stays stale until Update closes the gap.
        m_Pool[scan.kept++] = candidate;
    }
    // The template is copied, so the caller must have made sure that one is held.
    LightRenderData* instance = ORVEX_NEW_ALIGNED(LightRenderData, kMemParticles, 16, *m_Template);
    instance->m_Label = kMemParticles;
    instance->m_OwnerInstanceID = Object::AllocateInstanceID();
    return instance;
}

void LightsModule::Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                          ParticleArrays& particles, const ParticleSystem& system)
{
    // This comes before the early return, so a system that lost its template keeps no lights
    // placed from the last step.
    ReleaseLights();
    if (m_Template == nullptr || !particles.hasLightData)
        return;
    const LightRenderData& source = *m_Template;
    const bool worldSpace = main.moveWithTransform == kParticleSystemSimulationSpaceWorld;
    const Matrix4x4f identity;
    const Matrix4x4f& transform = worldSpace ? identity : state.simulationToWorld;
    const Vector3f& scale = state.emitterScale;
    // The cube root of the volume gives one uniform factor for an uneven scale: (2, 4, 1) gives 2.
    // The sign of a mirrored axis is dropped.
    float s = std::cbrt(std::fabs(scale.x * scale.y * scale.z));
    if (s <= kSmallestScale)
        s = kSmallestScale;
    const bool threeAxes = particles.uses3DSize;
    const bool meshSizes = threeAxes && system.renderer != nullptr &&
                           system.renderer->m_RenderMode == kParticleRenderModeMesh;
    const ParticleSystemModules& modules = system.GetModules();

    PoolScan scan;
    const uint32_t count = particles.GetCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (particles.lightData[i] == 0.0f)
            continue;
        ManagedParticle particle;
        particles.ReadParticles(&particle, 1, i);
        LightRenderData* instance = TakeInstance(scan);
        // The template's settings, then the particle's share.
        const int32_t id = instance->m_OwnerInstanceID;
        // The record is rebuilt in place, so nothing from its last particle survives. The
        // identifier is read beforehand because the destructor ends the old object, and it is
        // written back with the label so that the copy doesn't pass for the template's own record.
        instance->~LightRenderData();
        new (instance) LightRenderData(source);
        instance->m_Label = kMemParticles;
        instance->m_OwnerInstanceID = id;

        const Vector3f p = transform.MultiplyPoint3(particle.position);
        Quaternionf rotation = Quaternionf::Identity();
        if (source.m_Type != kLightPoint)
            rotation = MotionRotation(particle, transform);
        instance->m_LocalToWorld.SetTR(p, rotation);
        instance->m_WorldToLocal.SetTRInverse(p, rotation);

        // Age runs from 0 at birth to 1 at death: a lifetime of 5 with 2 remaining gives 0.6. A
        // zero lifetime reads as age 0 instead of dividing by zero.
        const float a = particle.startLifetime != 0.0f
                            ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime
                            : 0.0f;
        // The random value comes from the particle's seed, not from `random`, so it stays the same
        // from step to step and leaves the distribution's sequence alone.
        const float rangeFactor =
            CurveAt(rangeCurve, a, ParticleRandom01(particle.randomSeed + kRangeCurveKey)) * s;
        const float intensityFactor =
            CurveAt(intensityCurve, a, ParticleRandom01(particle.randomSeed + kIntensityCurveKey));

        float intensity = source.m_Intensity * intensityFactor;
        if (useParticleColor || alphaAffectsIntensity)
        {
            // Red sits in the lowest byte and alpha in the highest: 0x800000FF is full red at an
            // alpha of 128/255, about 0.5. With `useParticleColor` off, the template's colour
            // stays and only alpha can count.
            const uint32_t c = GetCurrentParticleColor(modules.color, modules.colorBySpeed, particle);
            if (useParticleColor)
                instance->m_Color = ColorRGBAf(float(c & 0xFFu) / 255.0f, float((c >> 8) & 0xFFu) / 255.0f,
                                               float((c >> 16) & 0xFFu) / 255.0f, float(c >> 24) / 255.0f);
            if (alphaAffectsIntensity)
                intensity *= float(c >> 24) / 255.0f;
        }
        instance->m_Intensity = intensity;

        float size = 1.0f;
        if (sizeAffectsRange)
        {
            float sizes[3] = {};
            // Mesh particles use the cube root of all three sizes (1, 2, 4 gives 2). Other
            // particles sized per axis use the root of the first two (1, 4 gives 2).
            GetCurrentParticleSize(modules.size, modules.sizeBySpeed, particle, threeAxes, sizes);
            if (!threeAxes)
                size = sizes[0];
            else if (meshSizes)
                size = std::cbrt(sizes[0] * sizes[1] * sizes[2]);
            else
                size = std::sqrt(sizes[0] * sizes[1]);
        }
        // Derived values of the final range and colour, computed here while
        // only the module holds the instance; an area light's range is
        // derived from its size first and then scaled.
        if (source.m_Type == kLightArea)
        {
            instance->UpdateDerivedData();
            instance->m_AreaRange = source.m_AreaRange * size * rangeFactor;
        }
        else
        {
            instance->m_Range = source.m_Range * size * rangeFactor;
            instance->UpdateDerivedData();
        }
        m_InUse.push_back(instance);
    }
    // The pool's untaken rest joins the kept ones.
    for (uint32_t i = scan.next; i < m_Pool.size(); ++i)
        m_Pool[scan.kept++] = m_Pool[i];
    // Take a pool of A, B, C where A is still held and B was taken: A stays at index 0, C moves to
    // index 1 and the size becomes 2. Without this, B would be in both lists.
    m_Pool.resize_uninitialized(scan.kept);
}

void LightsModule::AddVisibleLights(const ParticleLightCullingPass& pass) const
{
    if (m_Template == nullptr || pass.header == nullptr || pass.extra == nullptr)
        return;
    // The instances are copies of the template, so its type and mask are tested once for all of
    // them.
    if (m_Template->m_Type != pass.lightType || !m_Template->IsRealtimeActive(pass.header->cullingMask))
        return;
    const LightCullingHeader& header = *pass.header;
    dynamic_array<VisibleLightEntry>& output = pass.lightType == kLightSpot ? pass.extra->spot : pass.extra->point;
    const Vector4f fullScreen[2] = {Vector4f(0.0f, 0.0f, 1.0f, 1.0f), Vector4f(0.0f, 0.0f, 1.0f, 1.0f)};
    int32_t handed = 0;
    for (LightRenderData* instance : m_InUse)
    {
        // Only lights handed over count toward the limit; dim ones and those outside the planes
        // use up none of it.
        if (handed >= maxLights)
            break;
        const float range = instance->GetEffectiveRange();
        if (range < kSmallestVisible || instance->m_Intensity < kSmallestVisible)
            continue;
        const Vector3f position = instance->GetWorldPosition();
        const float outside = CalculatePointOutsideDistance(position, header.cullingPlanes, header.cullingPlaneCount);
        // A light 4 units outside the planes with range 5 still reaches in and is kept; at exactly
        // 5 it is dropped. The negated test drops NaN as well.
        if (!(range > outside))
            continue;
        const Vector4f sphere(position.x, position.y, position.z, range);
        VisibleLightEntry entry;
        // The entry takes its one reference here.
        SetupLocalVisibleLight(header, *instance, sphere, fullScreen, false, true, 1.0f, entry);
        output.push_back(entry);
        if (pass.counter != nullptr)
            ++*pass.counter;
        ++handed;
    }
}

// Transfer is a template defined in this source file, so its versions must be instantiated here
// for other files to link against them.
INSTANTIATE_TEMPLATE_TRANSFER(LightsModule)
