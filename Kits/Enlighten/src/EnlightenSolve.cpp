// The stand-in solve: systems, their solution spaces and output writers,
// probe sets.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"
#include "Kits/Enlighten/src/EnlightenInternal.h"

namespace Enlighten
{
namespace
{
// Computes one flat colour per system and one constant light term per probe from an environment
// mean, then publishes the results. Setters on a system or probe set record new inputs and mark
// work pending; Solve consumes them. A system's Solve fills its input lighting and passes the
// irradiance to its SolutionSpace, which encodes it and writes the output textures through their
// updaters. The space's pending flag links the two steps: the colour is stored before the flag is
// raised, and the flag is claimed before the colour is read.
const float kShDcBasis = 0.2820948f;

// Raises the count from 0 to 1 and otherwise leaves it, so several changes before a solve amount
// to one pending update.
void MarkPending(std::atomic<int32_t>& count)
{
    int32_t expected = 0;
    count.compare_exchange_strong(expected, 1);
}
} // namespace

uint32_t EncodeRgb9e5(const float rgb[3])
{
    // Nine-bit mantissas with a shared five-bit exponent (bias 15).
    const float kMax = 65408.0f;
    float c[3];
    // Negative, infinite and NaN channels are brought into range first. The cap is 511 * 128, the
    // largest value the format holds, so the exponent cannot pass 31.
    for (int i = 0; i < 3; ++i)
        c[i] = std::isfinite(rgb[i]) ? std::min(std::max(rgb[i], 0.0f), kMax) : 0.0f;
    float largest = std::max(c[0], std::max(c[1], c[2]));
    // For (1, 0.5, 0) the largest channel has log2 0, giving exponent 16 and scale 1/256, hence
    // mantissas 256, 128 and 0. The lower bound of -16 keeps the exponent from going negative for
    // tiny colours.
    int exponent = largest > 0.0f ? std::max(-16, int(std::floor(std::log2(largest)))) + 16 : 0;
    double scale = std::ldexp(1.0, exponent - 15 - 9);
    // Rounding can lift the largest mantissa to 512, which needs a tenth bit. With 1.999, 511.74
    // rounds to 512, so the scale doubles and the mantissa becomes 256 under exponent 17.
    if (int(std::floor(largest / scale + 0.5)) == 512)
    {
        scale *= 2.0;
        ++exponent;
    }
    uint32_t packed = uint32_t(exponent) << 27;
    // Red takes the lowest nine bits, then green, then blue, below the exponent in the top five.
    for (int i = 0; i < 3; ++i)
        packed |= uint32_t(std::min(511.0, std::floor(c[i] / scale + 0.5))) << (9 * i);
    return packed;
}

void EncodeRgbm(const float rgb[3], uint8_t out[4])
{
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i)
        largest = std::max(largest, std::isfinite(rgb[i]) ? rgb[i] : 0.0f);
    float m = std::min(largest / kRgbmRange, 1.0f);
    // Rounding up keeps the multiplier at or above the largest channel, so in-range quotients do
    // not exceed 1. At half the range 127.5 becomes 128, and that channel is stored as 254.
    int mByte = int(std::ceil(m * 255.0f));
    // Black leaves here, before the division by a multiplier that would be 0.
    if (mByte <= 0)
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    float multiplier = float(mByte) / 255.0f * kRgbmRange;
    for (int i = 0; i < 3; ++i)
    {
        float value = std::isfinite(rgb[i]) ? std::max(rgb[i], 0.0f) / multiplier : 0.0f;
        // The cap matters for colours beyond kRgbmRange, whose quotient exceeds 1 because the
        // multiplier stops at the range.
        out[i] = uint8_t(std::min(255.0f, std::floor(value * 255.0f + 0.5f)));
    }
    out[3] = uint8_t(mByte);
}

// ---- solution spaces ------------------------------------------------------

SolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const* outputs,
                                           int32_t irradianceFormat)
{
    int32_t width = 0;
    int32_t height = 0;
    if (!GetTextureSize(core, 1, &width, &height))
    {
        Geo::GeoReport(Geo::kReportError, "AllocateSystemSolutionSpace failed : no valid output size");
        return nullptr;
    }
    if (irradianceFormat != kIrradianceFormatRgb9e5 && irradianceFormat != kIrradianceFormatRgbm)
    {
        Geo::GeoReport(Geo::kReportError, "AllocateSystemSolutionSpace failed : irradiance format %d",
                       irradianceFormat);
        return nullptr;
    }
    SolutionSpace* space = Geo::GeoNew<SolutionSpace>("SolutionSpace");
    if (space == nullptr)
        return nullptr;
    space->m_Width = width;
    space->m_Height = height;
    space->m_IrradianceFormat = irradianceFormat;
    // The space takes over the textures without adding a reference here, and ReleaseSolutionSpace
    // releases them. On the earlier null returns they remain the caller's. A non-null array must
    // have kOutputCount entries; null entries are allowed.
    for (int32_t i = 0; i < SolutionSpace::kOutputCount; ++i)
        space->m_Outputs[i] = outputs != nullptr ? outputs[i] : nullptr;
    return space;
}

void ReleaseSolutionSpace(SolutionSpace* space)
{
    if (space == nullptr)
        return;
    for (IGpuTexture*& output : space->m_Outputs)
        if (output != nullptr)
        {
            output->Release();
            output = nullptr;
        }
    Geo::GeoDelete(space, "SolutionSpace");
}

void SolutionSpace::SetIrradiance(const float rgb[3])
{
    std::memcpy(m_Irradiance, rgb, sizeof(m_Irradiance));
    // The release store comes after the copy, so a thread that claims the flag also sees the
    // colour.
    m_Pending.store(true, std::memory_order_release);
}

bool SolutionSpace::IsOutputWritten(int32_t index) const
{
    return index >= 0 && index < kOutputCount && m_Written[index].load();
}

// True only when at least one texture is held and each held one has been written; a space without
// textures answers false.
bool SolutionSpace::HoldsOutput() const
{
    bool any = false;
    for (int32_t i = 0; i < kOutputCount; ++i)
    {
        if (m_Outputs[i] == nullptr)
            continue;
        if (!m_Written[i].load())
            return false;
        any = true;
    }
    return any;
}

void SolutionSpace::ProcessPendingOutputUpdates()
{
    // The exchange tests and clears in one step, so of several callers only one does the writing
    // for a given request.
    if (!m_Pending.exchange(false, std::memory_order_acq_rel))
        return;
    for (int32_t index = 0; index < kOutputCount; ++index)
    {
        IGpuTexture* texture = m_Outputs[index];
        IGpuTextureUpdater* updater = texture != nullptr ? texture->GetUpdater() : nullptr;
        if (updater == nullptr)
            continue;
        // From here each path reaches EndUpdate, even when nothing can be written, so the two
        // calls stay paired.
        updater->BeginUpdate();
        uint8_t* destination = updater->CanWrite() ? static_cast<uint8_t*>(updater->GetTextureDataPointer()) : nullptr;
        int64_t rowBytes = updater->GetRowBytes();
        // A pitch shorter than a row of four-byte texels would make rows overlap and the last one
        // run past its end.
        if (destination != nullptr && rowBytes < int64_t(m_Width) * 4)
        {
            Geo::GeoReport(Geo::kReportError, "Output %d of %d x %d texels refused : %lld row bytes", index, m_Width,
                           m_Height, static_cast<long long>(rowBytes));
            destination = nullptr;
        }
        if (destination != nullptr)
        {
            destination += updater->GetDestinationOffset();
            // Outputs other than index 0 receive this constant texel; only index 0 carries the
            // solved irradiance.
            uint8_t texel[4] = {128, 128, 255, 255};
            if (index == 0)
            {
                // The type the updater reports decides the encoding. The format chosen at
                // allocation counts only when the updater reports neither type.
                bool rgb9e5 = updater->IsTextureType(kOutputTextureTypeRgb9e5) ||
                              (!updater->IsTextureType(kOutputTextureTypeRgbm) &&
                               m_IrradianceFormat == kIrradianceFormatRgb9e5);
                if (rgb9e5)
                {
                    uint32_t packed = EncodeRgb9e5(m_Irradiance);
                    std::memcpy(texel, &packed, 4);
                }
                else
                    EncodeRgbm(m_Irradiance, texel);
            }
            updater->BeginWrite();
            for (int32_t y = 0; y < m_Height; ++y)
            {
                uint8_t* row = destination + rowBytes * y;
                for (int32_t x = 0; x < m_Width; ++x)
                    std::memcpy(row + 4 * x, texel, 4);
            }
            updater->EndWrite();
            // Set only after the texels are complete, since HoldsOutput uses it to tell that the
            // output is ready.
            m_Written[index].store(true);
        }
        updater->EndUpdate();
    }
}

// ---- systems --------------------------------------------------------------

void* CpuSystem::operator new(size_t size, const char* label) noexcept
{
    // Being noexcept, this may answer null, and the new expression then yields null without
    // running the constructor.
    return GEO_ALIGNED_MALLOC(size, 16, label);
}

void CpuSystem::operator delete(void* memory, const char*) noexcept
{
    GEO_ALIGNED_FREE(memory, "CpuSystem");
}

void CpuSystem::operator delete(void* memory) noexcept
{
    GEO_ALIGNED_FREE(memory, "CpuSystem");
}

// Frees what the system owns: the solution space with its textures, and the input lighting. The
// input workspace and visibility data are only pointed to and are left alone.
CpuSystem::~CpuSystem()
{
    ReleaseSolutionSpace(m_SolutionSpace);
    m_SolutionSpace = nullptr;
    GEO_ALIGNED_FREE(m_InputLighting, "InputLightingBuffer");
}

bool CpuSystem::Initialise(const InputWorkspace* workspace, const void* visibilityData, int32_t)
{
    int32_t count = 0;
    if (!ReadInputPoints(workspace, &count, "AllocateSystem"))
        return false;
    m_InputLighting =
        static_cast<InputLightingBuffer*>(GEO_ALIGNED_MALLOC(InputLightingBufferBytes(count), 16, "InputLightingBuffer"));
    if (m_InputLighting == nullptr)
        return false;
    // The points start black with w 0; Solve later writes w 1.
    std::memset(static_cast<void*>(m_InputLighting), 0, InputLightingBufferBytes(count));
    m_InputLighting->m_PointCount = count;
    m_Guid = GetSystemGuid(workspace);
    // Only the pointers are kept, so the caller's data must outlive its use by the system.
    m_InputWorkspace = workspace;
    m_VisibilityData = visibilityData;
    return true;
}

void CpuSystem::UpdateOutputs()
{
    if (m_SolutionSpace != nullptr && m_SolutionSpace->HasPendingOutputUpdates())
        m_SolutionSpace->ProcessPendingOutputUpdates();
}

void CpuSystem::SetEnvironmentGuid(Geo::GeoGuid environment)
{
    if (environment == m_EnvironmentGuid)
        return;
    m_EnvironmentGuid = environment;
    MarkPending(m_PendingUpdateCount);
}

void CpuSystem::SetAlbedoInput(AlbedoInput input)
{
    // The results are ignored on purpose of the flow: a buffer that is null or lacks its magic
    // number leaves the previous colour in place, and the update is still marked pending.
    GetAlbedoBufferMean(input.m_Albedo, m_Albedo);
    GetEmissiveBufferMean(input.m_Emissive, m_Emissive);
    MarkPending(m_PendingUpdateCount);
    AddKitCounter(kCounterAlbedoInputs, 1);
}

void CpuSystem::CopyInputLighting(InputLightingCopy copy)
{
    // The destination is set to null before anything can fail, so the caller can tell failure by
    // it. On success the caller owns the copy and frees it under the label "InputLightingBuffer".
    if (copy.m_Destination == nullptr)
        return;
    *copy.m_Destination = nullptr;
    if (m_InputLighting == nullptr)
        return;
    size_t bytes = InputLightingBufferBytes(m_InputLighting->m_PointCount);
    void* memory = GEO_ALIGNED_MALLOC(bytes, 16, "InputLightingBuffer");
    if (memory == nullptr)
        return;
    std::memcpy(memory, m_InputLighting, bytes);
    *copy.m_Destination = static_cast<InputLightingBuffer*>(memory);
}

void CpuSystem::Solve(const float environmentMean[3])
{
    float irradiance[3];
    Geo::v128 lit;
    for (int c = 0; c < 3; ++c)
    {
        // With albedo 0.5, environment 2 and emissive 0.25, the direct part is 1 and the
        // irradiance 1.25. The input lighting receives only the direct part.
        float direct = m_Albedo[c] * environmentMean[c];
        irradiance[c] = direct + m_Emissive[c];
        (&lit.x)[c] = direct;
    }
    lit.w = 1.0f;
    if (m_InputLighting != nullptr)
        for (int32_t i = 0; i < m_InputLighting->m_PointCount; ++i)
            m_InputLighting->m_Colours[i] = lit;
    if (m_SolutionSpace != nullptr)
    {
        // The irradiance has to be set first, because UpdateOutputs does nothing unless the space
        // has an update pending.
        m_SolutionSpace->SetIrradiance(irradiance);
        UpdateOutputs();
    }
    m_SolveCount.fetch_add(1);
    AddKitCounter(kCounterSolves, 1);
    m_PendingUpdateCount.store(0);
}

// ---- probe sets -----------------------------------------------------------

void CpuProbeSet::Release()
{
    // Destroys the object itself, so the pointer must not be used afterwards.
    Geo::GeoDelete(this, "CpuProbeSet");
}

void CpuProbeSet::SetEnvironmentGuid(Geo::GeoGuid environment)
{
    if (environment == m_EnvironmentGuid)
        return;
    m_EnvironmentGuid = environment;
    m_Pending = true;
}

void CpuProbeSet::Solve(const float environmentMean[3])
{
    for (int32_t probe = 0; probe < m_ProbeCount; ++probe)
    {
        // A probe holds three runs of kProbeCoefficients floats, one per colour channel, so probe
        // p, channel c starts at (p * 3 + c) * kProbeCoefficients.
        float* coefficients = m_Output + probe * 3 * kProbeCoefficients;
        std::memset(coefficients, 0, sizeof(float) * 3 * kProbeCoefficients);
        // Only the constant term is set. Dividing by the basis value lets evaluation give the mean
        // back: 0.5 is stored as about 1.7725, and 1.7725 * 0.2820948 is 0.5.
        for (int c = 0; c < 3; ++c)
            coefficients[c * kProbeCoefficients] = environmentMean[c] / kShDcBasis;
    }
    m_Pending = false;
    // Raised after the coefficients are written, with release order, so a reader that acquires the
    // new count sees them.
    m_OutputCounter.fetch_add(1, std::memory_order_release);
    AddKitCounter(kCounterProbeSetSolves, 1);
}
} // namespace Enlighten
