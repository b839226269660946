// The custom-data module (CustomDataModule.h). Runs inside the system's
// update job.

#include "Runtime/Particles/Modules/CustomDataModule.h"

#include "Runtime/Particles/Modules/ModuleCurvePaths.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Vector keys count up from here, through 0x73A7F7C2 for stream 1, component 3. Colour keys count
// down from the value just below, to 0x73A7F7B9, so the ten keys never coincide.
constexpr uint32_t kVectorKey = 0x73A7F7BBu;
constexpr uint32_t kColorKey = 0x73A7F7BAu;

// Zero and negative counts become 1, and 9 becomes 4, so a loop over the result stays inside the
// four curves and arrays of a stream.
int32_t BoundCount(int32_t count)
{
    return count < 1 ? 1 : (count > CustomDataModule::kComponents ? CustomDataModule::kComponents : count);
}
} // namespace

void CustomDataModule::SetDefaults()
{
    for (int stream = 0; stream < kStreams; ++stream)
    {
        mode[stream] = kCustomDataDisabled;
        vectorComponentCount[stream] = kComponents;
        for (MinMaxCurve& component : vector[stream])
            SetConstantCurve(component, 0.0f);
        color[stream] = MinMaxGradient();
    }
}

void CustomDataModule::CheckConsistency()
{
    for (int32_t& count : vectorComponentCount)
        count = BoundCount(count);
}

int32_t CustomDataModule::GetUsableComponentCount(int stream) const
{
    return BoundCount(vectorComponentCount[stream]);
}

void CustomDataModule::Update(ParticleArrays& particles, uint32_t first, uint32_t end) const
{
    for (int stream = 0; stream < kStreams; ++stream)
    {
        // The group's arrays are written without a further check, so a stream whose group has not
        // been created must be skipped here, whatever its mode.
        if (!particles.hasCustomData[stream])
            continue;
        dynamic_array<float>* out = particles.customData[stream];
        if (mode[stream] == kCustomDataVector)
        {
            const int32_t components = GetUsableComponentCount(stream);
            for (int32_t i = 0; i < components; ++i)
            {
                const MinMaxCurve& curve = vector[stream][i];
                // Stream 1, component 2 gets 0x73A7F7BB + 4 + 2 = 0x73A7F7C1. The key does not
                // depend on the batch, so a particle keeps its random choice when its index
                // changes.
                const uint32_t key = kVectorKey + 4u * uint32_t(stream) + uint32_t(i);
                float* values = out[i].data();
                // Batches start at first itself, not at a multiple of four: a range of 5 to 11
                // uses bases 5 and 9. Only the lanes in use are stored, so neighbours outside the
                // range keep their values.
                for (uint32_t base = first; base < end; base += 4)
                {
                    const uint32_t lanes = BatchLanes(base, end);
                    const Lanes4 v = curve.Evaluate4(NormalizedAges4(particles, base, lanes),
                                                     BatchRandom4(particles, base, lanes, key));
                    for (uint32_t k = 0; k < lanes; ++k)
                        values[base + k] = v[int(k)];
                }
            }
        }
        else if (mode[stream] == kCustomDataColor)
        {
            const uint32_t key = kColorKey - uint32_t(stream);
            // Covers the whole system and ignores first and end, so each call for a partial range
            // recomputes every particle's colour.
            const uint32_t count = particles.GetCount();
            for (uint32_t base = 0; base < count; base += 4)
            {
                const uint32_t lanes = BatchLanes(base, count);
                ColorRGBAf colors[4];
                color[stream].Evaluate4Float(NormalizedAges4(particles, base, lanes),
                                             BatchRandom4(particles, base, lanes, key), colors);
                for (uint32_t k = 0; k < lanes; ++k)
                {
                    // The group is four separate float arrays, one per channel, rather than one
                    // array of colours.
                    out[0][base + k] = colors[k].r;
                    out[1][base + k] = colors[k].g;
                    out[2][base + k] = colors[k].b;
                    out[3][base + k] = colors[k].a;
                }
            }
        }
    }
}

// The order is fixed by the index arithmetic below: 0 to 7 are the curves, four per stream, and 8
// to 23 the colours, eight per stream with the minimum first. Reordering names without changing
// that arithmetic would animate the wrong value.
const char* const CustomDataModule::kAnimatedPropertyNames[kAnimatedPropertyCount] = {
    "vector0_0.scalar",  "vector0_1.scalar",  "vector0_2.scalar",  "vector0_3.scalar",  "vector1_0.scalar",
    "vector1_1.scalar",  "vector1_2.scalar",  "vector1_3.scalar",  "color0.minColor.r", "color0.minColor.g",
    "color0.minColor.b", "color0.minColor.a", "color0.maxColor.r", "color0.maxColor.g", "color0.maxColor.b",
    "color0.maxColor.a", "color1.minColor.r", "color1.minColor.g", "color1.minColor.b", "color1.minColor.a",
    "color1.maxColor.r", "color1.maxColor.g", "color1.maxColor.b", "color1.maxColor.a"};
// The empty initializer makes every entry false: all animated properties are floats.
const bool CustomDataModule::kAnimatedPropertyIsBool[kAnimatedPropertyCount] = {};

// Finds a colour channel for indices 8 to 23 and returns null for others. Index 21 gives c = 13:
// 13 / 8 picks color[1], 13 % 8 = 5 the maximum colour, and 13 % 4 = 1 its green channel, matching
// "color1.maxColor.g".
float* CustomDataModule::AnimatedValue(uint32_t index)
{
    if (index < 8 || index >= kAnimatedPropertyCount)
        return nullptr;
    const uint32_t c = index - 8;
    MinMaxGradient& gradient = color[c / 8];
    ColorRGBAf& target = (c % 8) < 4 ? gradient.minColor : gradient.maxColor;
    // Steps from r to the other channels, which relies on ColorRGBAf holding r, g, b and a as
    // adjacent floats in that order.
    return &target.r + (c % 4);
}

float CustomDataModule::GetAnimatedProperty(uint32_t index) const
{
    if (index < 8)
        return vector[index / 4][index % 4].scalar;
    // The cast only lets the non-const lookup be shared; the value is read and never written. An
    // index past the table reads as 0.
    const float* value = const_cast<CustomDataModule*>(this)->AnimatedValue(index);
    return value ? *value : 0.0f;
}

void CustomDataModule::SetAnimatedProperty(uint32_t index, float value)
{
    // Curve scalars are set through SetScalar, not through a raw pointer, which is why
    // AnimatedValue refuses indices below 8. An index past the table is ignored.
    if (index < 8)
        vector[index / 4][index % 4].SetScalar(value);
    else if (float* target = AnimatedValue(index))
        *target = value;
}

template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferEnabled(transfer);
    // The stored names ("mode%d", "vectorComponentCount%d", "color%d",
    // "vector%d_%d"), as constants: readers may keep the name pointers.
    static const char* const kModeNames[kStreams] = {"mode0", "mode1"};
    static const char* const kCountNames[kStreams] = {"vectorComponentCount0", "vectorComponentCount1"};
    static const char* const kColorNames[kStreams] = {"color0", "color1"};
    static const char* const kVectorNames[kStreams][kComponents] = {
        {"vector0_0", "vector0_1", "vector0_2", "vector0_3"}, {"vector1_0", "vector1_1", "vector1_2", "vector1_3"}};
    // Counts are taken here exactly as stored; Update does not depend on their being in range,
    // since it goes through GetUsableComponentCount.
    for (int stream = 0; stream < kStreams; ++stream)
    {
        transfer.Transfer(mode[stream], kModeNames[stream]);
        transfer.Transfer(vectorComponentCount[stream], kCountNames[stream]);
        transfer.Transfer(color[stream], kColorNames[stream]);
        for (int i = 0; i < kComponents; ++i)
            transfer.Transfer(vector[stream][i], kVectorNames[stream][i]);
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(CustomDataModule)
