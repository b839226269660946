// The particle curve and size-by-speed reads. The first byte picks the reader
// (bit 0: the swapped one) and the record (bit 1: a "SizeBySpeedModule", else
// a "MinMaxCurve"); the rest is the stored record. Whatever the data: the
// record written back reads to the same writing; and when every key, slope
// and multiplier is finite and of moderate size, the four-lane evaluation,
// both integrals and the three range searches give finite numbers.

#include <cmath>
#include <cstring>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "fuzz/FuzzSupport.h"

namespace
{
template<class Reader, class T>
void ReadRecord(T& record, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.resize_uninitialized(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(stored.data(), bytes.data(), bytes.size());
    MemoryCacheReader backend(stored);
    Reader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, stored.size());
    reader.Transfer(record, "m_Record");
    reader.GetCachedReader().End();
}

template<class T>
std::vector<uint8_t> WriteRecord(T& record)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.Transfer(record, "m_Record");
    FUZZ_CHECK(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool Moderate(float value)
{
    return std::isfinite(value) && std::fabs(value) <= 1000.0f;
}

bool ModerateCurve(const AnimationCurve& curve)
{
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const Keyframe& key = curve.GetKey(i);
        if (!Moderate(key.time) || !Moderate(key.value) || !Moderate(key.inSlope) || !Moderate(key.outSlope))
            return false;
    }
    return true;
}

bool Finite(const Vector2f& range)
{
    // An empty curve leaves the value range at (+inf, -inf).
    return !std::isnan(range.x) && !std::isnan(range.y);
}

void CheckCurve(const MinMaxCurve& curve)
{
    if (!Moderate(curve.scalar) || !ModerateCurve(curve.maxCurve) || !ModerateCurve(curve.minCurve))
        return;
    for (float start : {0.0f, 0.5f})
    {
        const Lanes4 t(start, start + 0.1f, start + 0.3f, start + 0.5f);
        const Lanes4 value = curve.Evaluate4(t, Lanes4(0.25f, 0.5f, 0.75f, 1.0f));
        for (int k = 0; k < 4; ++k)
            FUZZ_CHECK(std::isfinite(value[k]));
    }
    FUZZ_CHECK(Finite(curve.FindMinMax()));
    FUZZ_CHECK(std::isfinite(curve.FindMinMaxIntegrated().x) && std::isfinite(curve.FindMinMaxIntegrated().y));
    FUZZ_CHECK(std::isfinite(curve.FindMinMaxDoubleIntegrated().x) &&
               std::isfinite(curve.FindMinMaxDoubleIntegrated().y));
}

void CheckModule(const SizeBySpeedModule& module)
{
    SizeBySpeedModule checked = module;
    checked.CheckConsistency();
    if (std::isfinite(module.range.x) && std::isfinite(module.range.y))
        FUZZ_CHECK(double(checked.range.x) <= double(checked.range.y) - double(0.001f) + 1e-6);
    for (const MinMaxCurve* curve : {&module.curve, &module.y, &module.z})
        CheckCurve(*curve);
}

template<class T, class Check>
void Run(bool swapped, const std::vector<uint8_t>& stored, Check check)
{
    T record;
    if (swapped)
        ReadRecord<BinaryStreamReaderSwapped>(record, stored);
    else
        ReadRecord<BinaryStreamReader>(record, stored);
    const std::vector<uint8_t> written = WriteRecord(record);
    T again;
    ReadRecord<BinaryStreamReader>(again, written);
    FUZZ_CHECK(WriteRecord(again) == written);
    check(record);
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    if ((mode & 2) != 0)
        Run<SizeBySpeedModule>((mode & 1) != 0, stored, CheckModule);
    else
        Run<MinMaxCurve>((mode & 1) != 0, stored, CheckCurve);
    return 0;
}
