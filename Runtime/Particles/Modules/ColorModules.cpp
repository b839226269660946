/*
 * Multiplies packed RGBA8 particle colours by a gradient, read either at the particle's age or at
 * its speed mapped onto a range. The batch path goes from ApplyToColors through MultiplyColors,
 * which gathers four particles at a time and hands them to a GradientKernel, then writes the
 * rounded product into the caller's buffer. The single-particle path evaluates the gradient
 * directly and uses the truncated product; GetCurrentParticleColor chains both modules that way.
 * Both paths add the same stream constant to the particle's seed, so they agree on its random
 * value.
 */
#include "Runtime/Particles/Modules/ColorModules.h"

#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/Modules/ModuleEvaluation.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleReadChecks.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Added to a particle's seed before the random value is drawn, so the two modules draw separately
// from one seed. A changed constant gives existing particles different random colours.
constexpr uint32_t kColorOverLifetimeStream = 0x591BC05Cu;
constexpr uint32_t kColorBySpeedStream = 0x40EB95E4u;

// The gradient colours of one call, the kernel chosen once from the state
// and the gradients' modes; the packed gradients are built once.
class GradientKernel
{
public:
    // Keeps a reference, so the gradient must outlive the kernel. Only the packed gradients that
    // the state reads are built: the maximum for states 1 and 3, the minimum for state 3 alone.
    // Other states leave both zeroed and never read them.
    explicit GradientKernel(const MinMaxGradient& gradient) : m_Gradient(gradient)
    {
        if (gradient.minMaxState == 1 || gradient.minMaxState == 3)
            gradient.maxGradient.BuildPacked(m_Max);
        if (gradient.minMaxState == 3)
            gradient.minGradient.BuildPacked(m_Min);
    }
    void Evaluate4(const Lanes4& t, const Lanes4& r, uint32_t out[4]) const
    {
        const bool maxFixed = m_Gradient.maxGradient.m_Mode == kGradientModeFixed;
        switch (m_Gradient.minMaxState)
        {
        case 1:
            if (maxFixed)
                EvaluateFixed4(m_Max, t, out);
            else
                EvaluateBlend4(m_Max, t, out);
            return;
        // Both gradients are evaluated at t and mixed by r; each keeps its own fixed or blended
        // mode, so one may step while the other blends.
        case 3:
            LerpOptimizedGradients4Color32(m_Min, m_Gradient.minGradient.m_Mode == kGradientModeFixed, m_Max, maxFixed,
                                           t, r, out);
            return;
        default:
            m_Gradient.Evaluate4Color32(t, r, out);
            return;
        }
    }

private:
    const MinMaxGradient& m_Gradient;
    OptimizedGradient m_Max{};
    OptimizedGradient m_Min{};
};

// The batch loop of both modules: `input(i)` is particle i's gradient time.
template<class Input>
void MultiplyColors(const MinMaxGradient& gradient, const ParticleArrays& particles, uint32_t* colors, uint32_t stream,
                    Input input)
{
    const GradientKernel kernel(gradient);
    const uint32_t count = particles.GetCount();
    for (uint32_t base = 0; base < count; base += 4)
    {
        // The last batch may be short: 10 particles give batches of 4, 4 and 2. The kernel still
        // fills four colours, but only the used lanes are written back.
        const uint32_t lanes = count - base < 4 ? count - base : 4;
        Lanes4 t, r;
        for (uint32_t k = 0; k < lanes; ++k)
        {
            t[int(k)] = input(base + k);
            // The unsigned sum wraps past 32 bits, which is harmless because it only has to be the
            // same for the same seed.
            r[int(k)] = ParticleRandom01(particles.randomSeed[base + k] + stream);
        }
        uint32_t g[4];
        kernel.Evaluate4(t, r, g);
        // The product replaces the buffer's colour, so running both modules on one buffer
        // compounds them, and running one twice applies it twice.
        for (uint32_t k = 0; k < lanes; ++k)
            colors[base + k] = MultiplyColor32Rounded(colors[base + k], g[k]);
    }
}

float ParticleSpeedTime(const SpeedMapping& mapping, const ManagedParticle& particle)
{
    const Vector3f v = particle.velocity + particle.animatedVelocity;
    return mapping.Time(v.x, v.y, v.z);
}
} // namespace

uint32_t MultiplyColor32Rounded(uint32_t color, uint32_t gradient)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        // Divides by 255 with rounding and no division. For 200 x 128: 25600 + 128 = 25728, plus
        // 25728 >> 8 = 100 gives 25828, and >> 8 gives 100. A gradient channel of 255 leaves the
        // colour unchanged.
        const uint32_t p = ((color >> shift) & 0xFFu) * ((gradient >> shift) & 0xFFu) + 128u;
        out |= ((p + (p >> 8)) >> 8) << shift;
    }
    return out;
}

// Adding 1 to the gradient channel turns 255 into 256, so full white keeps the colour exactly, and
// the largest product, 256 x 255 >> 8 = 255, cannot spill into the next channel. Colour 1 with
// gradient 128 gives 129 >> 8 = 0 here but 1 in the rounded form.
uint32_t MultiplyColor32Truncated(uint32_t color, uint32_t gradient)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= (((((gradient >> shift) & 0xFFu) + 1u) * ((color >> shift) & 0xFFu)) >> 8) << shift;
    return out;
}

float ColorOverLifetimeRandom(uint32_t seed)
{
    return ParticleRandom01(seed + kColorOverLifetimeStream);
}

float ColorBySpeedRandom(uint32_t seed)
{
    return ParticleRandom01(seed + kColorBySpeedStream);
}

void ColorModule::SetDefaults()
{
    gradient = MinMaxGradient();
    gradient.minMaxState = 1;
}

void ColorModule::ApplyToColors(const ParticleArrays& particles, uint32_t* colors) const
{
    // agePercent counts to 100, while the gradient is read over 0..1.
    MultiplyColors(gradient, particles, colors, kColorOverLifetimeStream,
                   [&](uint32_t i) { return particles.agePercent[i] * 0.01f; });
}

void ColorModule::ApplyToParticle(const ManagedParticle& particle, uint32_t& color) const
{
    const float t = ParticleLifeFraction(particle.startLifetime, particle.remainingLifetime);
    color = MultiplyColor32Truncated(color, gradient.EvaluateColor32(t, ColorOverLifetimeRandom(particle.randomSeed)));
}

void ColorBySpeedModule::SetDefaults()
{
    gradient = MinMaxGradient();
    gradient.minMaxState = 1;
    range = Vector2f(0.0f, 1.0f);
}

void ColorBySpeedModule::CheckConsistency()
{
    range.x = ConsistentRangeStart(range);
}

void ColorBySpeedModule::ApplyToColors(const ParticleArrays& particles, uint32_t* colors) const
{
    // Built once for the whole call; the speed is that of the velocity and animated velocity
    // summed, as in ParticleSpeedTime.
    const SpeedMapping mapping(range);
    MultiplyColors(gradient, particles, colors, kColorBySpeedStream,
                   [&](uint32_t i)
                   {
                       return mapping.Time(particles.velocity.x[i] + particles.animatedVelocity.x[i],
                                           particles.velocity.y[i] + particles.animatedVelocity.y[i],
                                           particles.velocity.z[i] + particles.animatedVelocity.z[i]);
                   });
}

void ColorBySpeedModule::ApplyToParticle(const ManagedParticle& particle, uint32_t& color) const
{
    const float t = ParticleSpeedTime(SpeedMapping(range), particle);
    color = MultiplyColor32Truncated(color, gradient.EvaluateColor32(t, ColorBySpeedRandom(particle.randomSeed)));
}

uint32_t GetCurrentParticleColor(const ColorModule& color, const ColorBySpeedModule& colorBySpeed,
                                 const ManagedParticle& particle)
{
    // Each enabled module multiplies the previous result. A channel of 200 under two gradient
    // values of 128 becomes 129 x 200 >> 8 = 100, then 129 x 100 >> 8 = 50.
    uint32_t out = particle.startColor;
    if (color.enabled)
        color.ApplyToParticle(particle, out);
    if (colorBySpeed.enabled)
        colorBySpeed.ApplyToParticle(particle, out);
    return out;
}

template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferEnabled(transfer);
    transfer.Transfer(gradient, "gradient");
}

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferEnabled(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
    if constexpr (TransferFunction::IsReading())
    {
        // One non-finite end resets both. This comes before CheckConsistency so that the ordering
        // rule works on finite numbers.
        if (!std::isfinite(range.x) || !std::isfinite(range.y))
        {
            ORVEX_ERROR("Colour-by-speed module in '%s' has a speed range that is not a number: 0 to 1 is used",
                        ParticleReadSource(transfer));
            range = Vector2f(0.0f, 1.0f);
        }
        CheckConsistency();
    }
}

// The template bodies exist only in this source, so a transfer type used elsewhere has to be
// instantiated here; the JSON pair is listed besides the macro.
INSTANTIATE_TEMPLATE_TRANSFER(ColorModule)
template void ColorModule::Transfer<JSONWrite>(JSONWrite&);
template void ColorModule::Transfer<JSONRead>(JSONRead&);
INSTANTIATE_TEMPLATE_TRANSFER(ColorBySpeedModule)
template void ColorBySpeedModule::Transfer<JSONWrite>(JSONWrite&);
template void ColorBySpeedModule::Transfer<JSONRead>(JSONRead&);
