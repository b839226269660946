// The noise module (NoiseModule.h): the scroll, the job split and the six
// kernels (one, two or three dimensions, shared or separate axes).

#include "Runtime/Particles/Modules/NoiseModule.h"

#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Particles/Modules/ModuleCurvePaths.h"
#include "Runtime/Particles/Modules/ParticleNoise.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Added to each particle's seed, so a particle keeps the same pick between its two strength curves
// from frame to frame while its seed stays the same.
constexpr uint32_t kNoiseKey = 0x3EDCBA94u;
// Bounds the curve multipliers on both sides and the frequency from above in CheckConsistency.
constexpr float kLargestScalar = 100000.0f;
// Job tables whose size stays below this live on the caller's stack.
constexpr size_t kStackTableBytes = 2000;

// This straight line makes remapping neutral: the kernel feeds it 0.25 * n / f + 0.5 and
// multiplies the result by 2f, which returns n itself while n lies within -2f..2f.
void ResetRemapCurve(MinMaxCurve& curve)
{
    curve = MinMaxCurve();
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = 1.0f;
    // -1 at 0 to 1 at 1, straight: slope 2 on both sides of both keys.
    const Keyframe keys[2] = {Keyframe(0.0f, -1.0f, 2.0f, 2.0f), Keyframe(1.0f, 1.0f, 2.0f, 2.0f)};
    curve.maxCurve.Assign(keys, keys + 2);
    curve.maxCurve.InvalidateCache();
    curve.RebuildOptimizedCurves();
}

// One job's share of the work. The pointers are borrowed, so the module and the arrays must
// outlive the job; the offset is copied in.
struct NoiseJobData
{
    const NoiseModule* module;
    ParticleArrays* particles;
    uint32_t first;
    uint32_t end;
    float offset[3];
};

void NoiseJob(void* userData)
{
    const NoiseJobData& job = *static_cast<const NoiseJobData*>(userData);
    job.module->UpdateRange(*job.particles, job.first, job.end, job.offset);
}

// The curl of one batch's three fractal samples, by dimension.
template<int Dimensions>
void SampleCurl(const Lanes4& x, const Lanes4& y, const Lanes4& z, const Lanes4& s, const Lanes4& frequency,
                int32_t octaves, const Lanes4& scale, const Lanes4& multiplier, Lanes4 n[3])
{
    // Without the shift, a particle with equal x, y and z would take all three samples at one
    // point. Moving x by 100 reads another part of the field.
    const Lanes4 x100 = x + Lanes4(100.0f);
    ParticleNoiseResult a, b, c;
    if constexpr (Dimensions == 3)
    {
        // The three samples permute the coordinates, and the scroll is added to the last
        // coordinate of each, whatever the dimension.
        const Lanes4 pa[3] = {z, y, x + s};
        const Lanes4 pb[3] = {x100, z, y + s};
        const Lanes4 pc[3] = {y, x100, z + s};
        a = ParticleNoise::Fractal3D4(pa, frequency, octaves, scale, multiplier);
        b = ParticleNoise::Fractal3D4(pb, frequency, octaves, scale, multiplier);
        c = ParticleNoise::Fractal3D4(pc, frequency, octaves, scale, multiplier);
    }
    else if constexpr (Dimensions == 2)
    {
        const Lanes4 pa[2] = {z, y + s};
        const Lanes4 pb[2] = {x100, z + s};
        const Lanes4 pc[2] = {y, x100 + s};
        a = ParticleNoise::Fractal2D4(pa, frequency, octaves, scale, multiplier);
        b = ParticleNoise::Fractal2D4(pb, frequency, octaves, scale, multiplier);
        c = ParticleNoise::Fractal2D4(pc, frequency, octaves, scale, multiplier);
    }
    else
    {
        const Lanes4 pa[1] = {z + s};
        const Lanes4 pb[1] = {x100 + s};
        const Lanes4 pc[1] = {y + s};
        a = ParticleNoise::Fractal1D4(pa, frequency, octaves, scale, multiplier);
        b = ParticleNoise::Fractal1D4(pb, frequency, octaves, scale, multiplier);
        c = ParticleNoise::Fractal1D4(pc, frequency, octaves, scale, multiplier);
    }
    // Each sample enters two components, once added through one result and once subtracted through
    // the other. Changing the order of a sample's coordinates above therefore changes two
    // components.
    n[0] = c.a - b.b;
    n[1] = a.a - c.b;
    n[2] = b.a - a.b;
}

// For each batch of four, works out strength and noise and adds their product to the animated
// velocity, keeping what is already stored there. Only particles in [first, end) are written,
// which lets several jobs share the arrays.
template<int Dimensions, bool SeparateAxes>
void NoiseKernel(const NoiseModule& module, ParticleArrays& particles, uint32_t first, uint32_t end,
                 const float offset[3])
{
    // Scripts store the frequency unchecked, so a 0 can arrive here; the floor keeps the inverse
    // finite, at about 100000.
    const float f = std::fmax(module.frequency, 0.00001f);
    const Lanes4 frequency(f);
    const float inverse = 1.0f / f;
    // Damping scales strength by the inverse frequency: 0.5 doubles it and 2 halves it.
    const Lanes4 damping(module.damping ? inverse : 1.0f);
    const int32_t octaves = module.octaves < 1 ? 1 : (module.octaves > NoiseModule::kMaxOctaves ? 4 : module.octaves);
    const Lanes4 scale(module.octaveScale);
    const Lanes4 multiplier(module.octaveMultiplier);
    const Lanes4 s(module.scrollOffset);
    // With shared axes all three entries point to the first curve, so the Y and Z curves are
    // ignored even if they were set.
    const MinMaxCurve* const strengths[3] = {&module.strength, SeparateAxes ? &module.strengthY : &module.strength,
                                             SeparateAxes ? &module.strengthZ : &module.strength};
    const MinMaxCurve* const remaps[3] = {&module.remap, SeparateAxes ? &module.remapY : &module.remap,
                                          SeparateAxes ? &module.remapZ : &module.remap};
    float* const targets[3] = {particles.animatedVelocity.x.data(), particles.animatedVelocity.y.data(),
                               particles.animatedVelocity.z.data()};

    for (uint32_t base = first; base < end; base += 4)
    {
        const uint32_t lanes = BatchLanes(base, end);
        const Lanes4 t = NormalizedAges4(particles, base, lanes);
        Lanes4 k[3];
        if constexpr (SeparateAxes)
        {
            // One generator gives three successive draws in the order z, y, x. Reordering them
            // would change every particle's pick. BatchRandom4 would not do here, as it reseeds on
            // each call and returns the first draw only.
            Rand4 random;
            SeedBatchRandom(random, particles, base, lanes, kNoiseKey);
            const Lanes4 uz = random.GetFloat();
            const Lanes4 uy = random.GetFloat();
            const Lanes4 ux = random.GetFloat();
            k[0] = strengths[0]->Evaluate4(t, ux) * damping;
            k[1] = strengths[1]->Evaluate4(t, uy) * damping;
            k[2] = strengths[2]->Evaluate4(t, uz) * damping;
        }
        else
        {
            k[0] = strengths[0]->Evaluate4(t, BatchRandom4(particles, base, lanes, kNoiseKey)) * damping;
            k[1] = k[0];
            k[2] = k[0];
        }
        // Copied lane by lane because the last batch may hold fewer than four particles.
        Lanes4 x, y, z;
        for (uint32_t lane = 0; lane < lanes; ++lane)
        {
            x[int(lane)] = particles.position.x[base + lane] + offset[0];
            y[int(lane)] = particles.position.y[base + lane] + offset[1];
            z[int(lane)] = particles.position.z[base + lane] + offset[2];
        }
        Lanes4 n[3];
        SampleCurl<Dimensions>(x, y, z, s, frequency, octaves, scale, multiplier, n);
        if (module.remapEnabled)
            for (int axis = 0; axis < 3; ++axis)
            {
                // Brings the noise into the curve's 0..1 range. With f = 0.5 and n = 0.5, u is
                // 0.25 * 0.5 * 2 + 0.5 = 0.75; the default curve gives 0.5 there, and the factor
                // 2f = 1 returns 0.5. Noise beyond 2f in size is clamped to the curve's ends.
                const Lanes4 u =
                    MapLanes(n[axis], [&](float c) { return ClampReadValue(0.25f * c * inverse + 0.5f, 0.0f, 1.0f); });
                // The random fraction is fixed at 1, so remapping makes no pick per particle.
                n[axis] = remaps[axis]->Evaluate4(u, Lanes4(1.0f)) * Lanes4(2.0f * f);
            }
        // Lanes past the range belong to another job or to no particle.
        for (int axis = 0; axis < 3; ++axis)
            for (uint32_t lane = 0; lane < lanes; ++lane)
                targets[axis][base + lane] += k[axis][int(lane)] * n[axis][int(lane)];
    }
}

using NoiseKernelFunction = void (*)(const NoiseModule&, ParticleArrays&, uint32_t, uint32_t, const float*);

// The kernel of a quality and axis choice; null for a quality outside 0..2.
NoiseKernelFunction ChooseKernel(int32_t quality, bool separateAxes)
{
    // Quality 0, 1 and 2 select one, two and three dimensions. Update also calls this to test the
    // quality before it plans any jobs.
    switch (quality)
    {
    case 0:
        return separateAxes ? &NoiseKernel<1, true> : &NoiseKernel<1, false>;
    case 1:
        return separateAxes ? &NoiseKernel<2, true> : &NoiseKernel<2, false>;
    case 2:
        return separateAxes ? &NoiseKernel<3, true> : &NoiseKernel<3, false>;
    default:
        return nullptr;
    }
}
} // namespace

// Also returns the scroll to its start; the enabled flag is left alone.
void NoiseModule::Reset()
{
    SetConstantCurve(strength, 1.0f);
    SetConstantCurve(strengthY, 1.0f);
    SetConstantCurve(strengthZ, 1.0f);
    separateAxes = false;
    frequency = 0.5f;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollSpeed = MinMaxCurve();
    scrollSpeed.SetScalar(0.0f);
    ResetRemapCurve(remap);
    ResetRemapCurve(remapY);
    ResetRemapCurve(remapZ);
    remapEnabled = false;
    scrollOffset = 0.0f;
}

// ClampReadValue sends NaN to the lower bound, so a NaN frequency becomes 0.0001 and a NaN
// strength multiplier -100000. Clamping a curve also rebuilds its fast form, even when its value
// was already in range.
void NoiseModule::CheckConsistency()
{
    for (MinMaxCurve* curve : {&strength, &strengthY, &strengthZ, &scrollSpeed, &remap, &remapY, &remapZ})
        ClampCurveScalar(*curve, -kLargestScalar, kLargestScalar);
    frequency = ClampReadValue(frequency, 0.0001f, kLargestScalar);
    octaves = octaves < 1 ? 1 : (octaves > kMaxOctaves ? kMaxOctaves : octaves);
    octaveMultiplier = ClampReadValue(octaveMultiplier, 0.0f, 1.0f);
    octaveScale = ClampReadValue(octaveScale, 1.0f, 4.0f);
    quality = quality < 0 ? 0 : (quality > 2 ? 2 : quality);
}

// Rounds up, so any remainder gets a job of its own, and 0 particles need 0 jobs.
uint32_t NoiseModule::GetJobCount(uint32_t count)
{
    return (count + kParticlesPerJob - 1) / kParticlesPerJob;
}

uint32_t NoiseModule::GetParticlesPerJob(uint32_t count)
{
    const uint32_t jobs = GetJobCount(count);
    // Avoids dividing by zero for an empty range.
    if (jobs == 0)
        return 0;
    // The even share is rounded up to a multiple of four, so that only the last job can end in a
    // partial batch. For 1001 particles in 2 jobs, 501 becomes 504 and the second job takes the
    // remaining 497.
    const uint32_t per = (count + jobs - 1) / jobs;
    return (per + 3u) & ~3u;
}

// Scales the low 23 bits of each draw to 0..1, then to 0..100. The result depends on the seed
// alone, so recomputing it every update does not make the field jump.
void NoiseModule::GetFieldOffset(uint32_t randomSeed, float offset[3])
{
    Random random(randomSeed);
    for (int axis = 0; axis < 3; ++axis)
        offset[axis] = 100.0f * float(double(random.GetNext() & 0x7FFFFFu) * 1.1920930376163597e-07);
}

// Runs on job threads as well as directly from Update. It only reads the module, and it leaves the
// particles untouched when the quality has no kernel.
void NoiseModule::UpdateRange(ParticleArrays& particles, uint32_t first, uint32_t end, const float offset[3]) const
{
    if (NoiseKernelFunction kernel = ChooseKernel(quality, separateAxes))
        kernel(*this, particles, first, end, offset);
}

void NoiseModule::Update(const ParticleSystemMainSettings& main, ParticleArrays& particles, uint32_t first,
                         uint32_t end, float time, float dt, bool fullStep)
{
    // The scroll moves before any kernel runs, so all jobs of this update read one value. It
    // advances on a full step even if the range is empty or the quality is invalid.
    if (fullStep)
    {
        // Position within the system's duration: 2.5 seconds of 5 gives 0.5. All lanes are equal,
        // so only the first is read.
        const Lanes4 t(time / main.lengthInSec);
        scrollOffset += scrollSpeed.Evaluate4(t, Lanes4(1.0f))[0] * dt;
    }
    if (ChooseKernel(quality, separateAxes) == nullptr)
    {
        ORVEX_ERROR("Unexpected number of dimensions passed to particle noise");
        return;
    }
    // Also keeps the unsigned subtraction below from wrapping.
    if (first >= end)
        return;

    float offset[3];
    GetFieldOffset(main.randomSeed, offset);
    const uint32_t count = end - first;
    const uint32_t jobCount = GetJobCount(count);
    const uint32_t perJob = GetParticlesPerJob(count);
    // A single job, or no job system, is run on the calling thread, with the same result.
    if (jobCount == 1 || !IsJobSystemCreated())
    {
        UpdateRange(particles, first, end, offset);
        return;
    }

    // One block holds both tables, the job descriptions first and their data right after them.
    const size_t bytes = jobCount * (sizeof(JobDescription) + sizeof(NoiseJobData));
    alignas(16) unsigned char stackTable[kStackTableBytes];
    void* table = bytes + 3 < kStackTableBytes ? stackTable : ORVEX_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
    JobDescription* jobs = static_cast<JobDescription*>(table);
    NoiseJobData* data = reinterpret_cast<NoiseJobData*>(jobs + jobCount);
    for (uint32_t k = 0; k < jobCount; ++k)
    {
        // With first 0, end 1001 and 504 per job, the ranges are 0..504 and 504..1001; the last
        // one is clipped to the end.
        const uint32_t jobFirst = first + k * perJob;
        const uint32_t jobEnd = jobFirst + perJob < end ? jobFirst + perJob : end;
        data[k] = NoiseJobData{this, &particles, jobFirst, jobEnd, {offset[0], offset[1], offset[2]}};
        jobs[k] = JobDescription{&NoiseJob, &data[k]};
    }
    JobFence fence;
    ScheduleDifferentJobs(fence, jobs, int(jobCount), 0);
    // The jobs point into the table, which may be on this stack, so the function must not return
    // or free it before they finish.
    SyncFence(fence);
    if (table != stackTable)
        ORVEX_FREE(kMemTempAlloc, table);
}

// The position in this list is the property index. ScalarCurve, GetAnimatedProperty and
// SetAnimatedProperty switch on the same numbers, so a reordering must change all of them together
// with the bool table.
const char* const NoiseModule::kAnimatedPropertyNames[kAnimatedPropertyCount] = {
    "strength.scalar", "strengthY.scalar",   "strengthZ.scalar", "frequency",     "damping",      "octaveMultiplier",
    "octaveScale",     "scrollSpeed.scalar", "remap.scalar",     "remapY.scalar", "remapZ.scalar"};
const bool NoiseModule::kAnimatedPropertyIsBool[kAnimatedPropertyCount] = {false, false, false, false, true, false,
                                                                           false, false, false, false, false};

// Maps an index to the curve whose multiplier is animated. Null covers both the plain fields, 3 to
// 6, and indices past the list.
MinMaxCurve* NoiseModule::ScalarCurve(uint32_t index)
{
    switch (index)
    {
    case 0:
        return &strength;
    case 1:
        return &strengthY;
    case 2:
        return &strengthZ;
    case 7:
        return &scrollSpeed;
    case 8:
        return &remap;
    case 9:
        return &remapY;
    case 10:
        return &remapZ;
    default:
        return nullptr;
    }
}

float NoiseModule::GetAnimatedProperty(uint32_t index) const
{
    switch (index)
    {
    case 3:
        return frequency;
    case 4:
        return damping ? 1.0f : 0.0f;
    case 5:
        return octaveMultiplier;
    case 6:
        return octaveScale;
    default:
        // The cast only reaches the non-const lookup; the curve is read, not changed. An unknown
        // index reads as 0.
        const MinMaxCurve* curve = const_cast<NoiseModule*>(this)->ScalarCurve(index);
        return curve ? curve->scalar : 0.0f;
    }
}

// Values are stored without clamping, and an unknown index is ignored.
void NoiseModule::SetAnimatedProperty(uint32_t index, float value)
{
    switch (index)
    {
    case 3:
        frequency = value;
        break;
    case 4:
        // Any nonzero value switches damping on, so a blend at 0.3 already counts as true.
        damping = value != 0.0f;
        break;
    case 5:
        octaveMultiplier = value;
        break;
    case 6:
        octaveScale = value;
        break;
    // Goes through SetScalar rather than the field, so the curve's fast form follows the new
    // multiplier.
    default:
        if (MinMaxCurve* curve = ScalarCurve(index))
            curve->SetScalar(value);
    }
}

template<class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    // The fields below are numbers, flags and curves, with no object references to remap.
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferEnabled(transfer);
    transfer.Transfer(strength, "strength");
    transfer.Transfer(strengthY, "strengthY");
    transfer.Transfer(strengthZ, "strengthZ");
    transfer.Transfer(separateAxes, "separateAxes");
    // Pads after the bool so that the following float starts on an aligned position. The order of
    // these calls is the data layout, so moving one changes what existing data reads as. The
    // scroll offset is not transferred.
    transfer.Align();
    transfer.Transfer(frequency, "frequency");
    transfer.Transfer(damping, "damping");
    transfer.Align();
    transfer.Transfer(octaves, "octaves");
    transfer.Transfer(octaveMultiplier, "octaveMultiplier");
    transfer.Transfer(octaveScale, "octaveScale");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(scrollSpeed, "scrollSpeed");
    transfer.Transfer(remap, "remap");
    transfer.Transfer(remapY, "remapY");
    transfer.Transfer(remapZ, "remapZ");
    transfer.Transfer(remapEnabled, "remapEnabled");
}

// Transfer is a template defined in this source file, so the versions used elsewhere have to be
// instantiated here.
INSTANTIATE_TEMPLATE_TRANSFER(NoiseModule)
