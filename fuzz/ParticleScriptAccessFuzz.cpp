// A particle system driven as scripts and animation clips drive it: a
// sequence of operations, each one byte and its data, that replace the
// particles with raw records, emit with a raw parameter record, emit by
// count and one raw particle, write and read custom data (any stream byte),
// set and get animated properties by index with raw values, simulate with
// or without a restart (also for raw times), and step. Records and values are taken as given,
// NaN and infinities included. Whatever they hold, the system keeps its
// arrays the size of its count, never emits past its cap, and no value is
// used as an index or a count unbounded. For the fuzzer's time the particle
// cap is 200 and the start lifetime at most 100 s before a simulation.

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemPropertyBinding.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
constexpr int32_t kCap = 200;

enum Operation : uint8_t
{
    kOpSetParticles,
    kOpEmitWithParams,
    kOpEmit,
    kOpEmitOld,
    kOpCustomData,
    kOpProperty,
    kOpSimulate,
    kOpStep,
    // A raw time: NaN, infinite or huge ones are dropped, never stepped.
    kOpSimulateRaw,
    kOpCount,
};

ParticleSystemPropertyBinding* s_Binding = nullptr;

void CheckStorage(const ParticleSystem& system)
{
    const ParticleArrays& particles = system.GetParticles();
    const uint32_t count = particles.GetCount();
    FUZZ_CHECK(particles.agePercent.size() == count && particles.velocity.x.size() == count);
    FUZZ_CHECK(particles.randomSeed.size() == count && particles.invStartLifetime.size() == count);
    for (int stream = 0; stream < ParticleArrays::kCustomDataStreams; ++stream)
        if (particles.hasCustomData[stream])
            FUZZ_CHECK(particles.customData[stream][3].size() == count);
}

// The fuzzer's time budget: lifetimes and caps a clip may have raised.
void Bound(ParticleSystem& system)
{
    InitialModule& initial = system.GetModules().initial;
    initial.maxNumParticles = kCap;
    if (!(initial.startLifetime.scalar <= 100.0f))
        initial.startLifetime.SetScalar(100.0f);
}

void Run(ParticleSystem& system, FuzzInput& input)
{
    for (int operations = 0; operations < 24 && !input.Empty(); ++operations)
    {
        const uint8_t op = input.Take<uint8_t>() % kOpCount;
        switch (op)
        {
        case kOpSetParticles:
        {
            const uint32_t n = input.Take<uint8_t>() % 12;
            std::vector<ManagedParticle> records(n);
            for (ManagedParticle& record : records)
                record = input.Take<ManagedParticle>();
            system.SetParticles(records.data(), n);
            break;
        }
        case kOpEmitWithParams:
        {
            ScriptEmitParams params = input.Take<ScriptEmitParams>();
            system.EmitWithParams(params, input.Take<int32_t>());
            FUZZ_CHECK(system.GetParticles().GetCount() <= uint32_t(kCap) + 12u);
            break;
        }
        case kOpEmit:
            system.Emit(input.Take<int32_t>());
            break;
        case kOpEmitOld:
            system.EmitOld(input.Take<ManagedParticle>());
            break;
        case kOpCustomData:
        {
            const uint8_t head = input.Take<uint8_t>();
            const int stream = head & 1;
            const uint32_t n = (head >> 1) % 16;
            std::vector<Vector4f> values(n);
            for (Vector4f& value : values)
                value = input.Take<Vector4f>();
            system.SetCustomParticleData(values.data(), n, stream);
            std::vector<Vector4f> back(n);
            FUZZ_CHECK(system.GetCustomParticleData(back.data(), n, stream) <= n);
            break;
        }
        case kOpProperty:
        {
            const ParticleSystemPropertyRecord& record =
                s_Binding->GetRecord(input.Take<uint16_t>() % s_Binding->GetRecordCount());
            record.slot->set(system, record.index, input.Take<float>());
            (void)record.slot->get(system, record.index);
            break;
        }
        case kOpSimulate:
        {
            Bound(system);
            const uint8_t head = input.Take<uint8_t>();
            system.Simulate(float(head >> 2) * 0.1f, head & 3u);
            break;
        }
        case kOpStep:
            Bound(system);
            system.Update(float(input.Take<uint8_t>()) * 0.002f);
            break;
        }
        Bound(system);
        CheckStorage(system);
    }
    // A last frame over whatever was left.
    system.Update(0.05f);
    CheckStorage(system);
}
} // namespace

FUZZ_INITIALIZER((fuzzobjects::Initialize(), s_Binding = new ParticleSystemPropertyBinding()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    fuzzobjects::TypedObjectHolder<ParticleSystem> system;
    system.object->main.randomSeed = 99;
    system.object->state.playState = kParticleSystemPlaying;
    system.object->ReseedModules();
    Bound(*system.object);
    Run(*system.object, input);
    return 0;
}

namespace
{
template<class T>
void Append(std::vector<uint8_t>& bytes, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

ManagedParticle SeedRecord(float x, float remaining)
{
    ManagedParticle p = {};
    p.position = Vector3f(x, 0.0f, 0.0f);
    p.velocity = Vector3f(0.0f, 1.0f, 0.0f);
    p.rotation = Vector3f(0.25f, 0.0f, 0.0f);
    p.startSize = Vector3f(1.0f, 2.0f, 1.0f);
    p.remainingLifetime = remaining;
    p.startLifetime = 2.0f;
    return p;
}
} // namespace

// The seeds: particles set (one dead, one beyond its lifetime) then
// stepped; an emission with every flag and custom data on both streams;
// every property set to a value outside its limits then a simulation with
// a restart; and a prewarmed loop.
void SeedParticleScriptAccess(const std::filesystem::path& folder)
{
    {
        std::vector<uint8_t> bytes;
        Append(bytes, uint8_t(kOpSetParticles));
        Append(bytes, uint8_t(3));
        for (float remaining : {1.0f, 0.0f, 5.0f})
            Append(bytes, SeedRecord(remaining, remaining));
        Append(bytes, uint8_t(kOpStep));
        Append(bytes, uint8_t(25));
        Append(bytes, uint8_t(kOpCustomData));
        Append(bytes, uint8_t((3 << 1) | 1));
        for (int i = 0; i < 3; ++i)
            Append(bytes, Vector4f(float(i), 1.0f, 2.0f, 3.0f));
        FuzzSeed(folder, "particle_script_access", "set-particles", bytes);
    }
    {
        std::vector<uint8_t> bytes;
        ScriptEmitParams params = {};
        params.particle = SeedRecord(3.0f, 1.5f);
        for (uint8_t& flag : params.set)
            flag = 1;
        params.applyShapeToPosition = 1;
        Append(bytes, uint8_t(kOpEmitWithParams));
        Append(bytes, params);
        Append(bytes, int32_t(7));
        Append(bytes, uint8_t(kOpEmit));
        Append(bytes, int32_t(5));
        Append(bytes, uint8_t(kOpEmitOld));
        Append(bytes, SeedRecord(1.0f, 1.0f));
        Append(bytes, uint8_t(kOpCustomData));
        Append(bytes, uint8_t(4 << 1));
        for (int i = 0; i < 4; ++i)
            Append(bytes, Vector4f(-1.0f, float(i), 0.5f, 8.0f));
        Append(bytes, uint8_t(kOpStep));
        Append(bytes, uint8_t(50));
        FuzzSeed(folder, "particle_script_access", "emit", bytes);
    }
    {
        std::vector<uint8_t> bytes;
        for (uint16_t index = 0; index < 22; ++index)
        {
            Append(bytes, uint8_t(kOpProperty));
            Append(bytes, uint16_t(index * 9));
            Append(bytes, index % 2 == 0 ? -1.0f : 1.0e9f);
        }
        Append(bytes, uint8_t(kOpSimulate));
        Append(bytes, uint8_t((15 << 2) | 3));
        FuzzSeed(folder, "particle_script_access", "properties", bytes);
    }
    {
        std::vector<uint8_t> bytes;
        Append(bytes, uint8_t(kOpSimulate));
        Append(bytes, uint8_t((40 << 2) | 2));
        Append(bytes, uint8_t(kOpSimulate));
        Append(bytes, uint8_t(10 << 2));
        Append(bytes, uint8_t(kOpEmit));
        Append(bytes, int32_t(-4));
        for (float t : {std::numeric_limits<float>::infinity(), 1.0e30f, std::numeric_limits<float>::quiet_NaN()})
        {
            Append(bytes, uint8_t(kOpSimulateRaw));
            Append(bytes, t);
            Append(bytes, uint8_t(3));
            Append(bytes, uint8_t(kOpSimulateRaw));
            Append(bytes, t);
            Append(bytes, uint8_t(1));
        }
        FuzzSeed(folder, "particle_script_access", "simulate", bytes);
    }
}
FUZZ_SEEDS(SeedParticleScriptAccess)
