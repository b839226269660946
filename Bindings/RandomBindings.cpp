// The internal calls of OrvexEngine.Random (its own core group): the
// process-wide generator of Runtime/Core/Math/Random.h and the points and
// rotations drawn from it. Main thread: the state is not locked, and a call
// from another thread races with the main thread's draws.

#include <cmath>
#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/InternalCallRegistration.h"

namespace
{
using Bindings::ReadStruct;
using Bindings::WriteStruct;

const float kTwoPi = 6.2831855f;

// The managed Random.State: the words x, y, z, w.
struct ManagedState
{
    // The order matters: GetState and SetState match words to x, y, z and w by position.
    uint32_t words[4];
};

// The shorter of q and -q: w not negative.
Quaternionf WithNonNegativeW(const Quaternionf& q)
{
    // Both signs describe the same rotation, so flipping changes no result: (0, 0, 0.6, -0.8)
    // becomes (0, 0, -0.6, 0.8).
    return q.w < 0.0f ? -q : q;
}

int32_t GetSeed()
{
    return int32_t(GetScriptingRandom().GetSeed());
}

// Serves both set_seed and InitState. The cast keeps the bits, so -1 seeds with 0xFFFFFFFF.
void InitState(int32_t seed)
{
    GetScriptingRandom().SetSeed(uint32_t(seed));
}

void GetState(ManagedState* out)
{
    // Reads the words without drawing, so saving the state doesn't disturb the sequence.
    const Random& random = GetScriptingRandom();
    WriteStruct(ManagedState{{random.x, random.y, random.z, random.w}}, out);
}

void SetState(const ManagedState* state)
{
    // The words go back unchanged, without passing through SetSeed, so draws continue from the
    // point where GetState took them.
    const ManagedState words = ReadStruct(state);
    Random& random = GetScriptingRandom();
    random.x = words.words[0];
    random.y = words.words[1];
    random.z = words.words[2];
    random.w = words.words[3];
}

float GetValue()
{
    return GetScriptingRandom().GetFloat();
}

float Range(float min, float max)
{
    return GetScriptingRandom().RangeFloat(min, max);
}

int32_t RandomRangeInt(int32_t min, int32_t max)
{
    return GetScriptingRandom().RangeInt(min, max);
}

void GetOnUnitSphere(Vector3f* out)
{
    WriteStruct(GetScriptingRandom().GetOnUnitSphere(), out);
}

void GetInsideUnitSphere(Vector3f* out)
{
    WriteStruct(GetScriptingRandom().GetInsideUnitSphere(), out);
}

void GetRandomUnitCircle(Vector2f* out)
{
    Random& random = GetScriptingRandom();
    const float angle = kTwoPi * (1.0f - random.GetFloat());
    // The square root spreads points evenly over the disc, since area grows with the square of the
    // radius. A draw of 0.75 gives sqrt(0.25) = 0.5, and the circle of that radius holds a quarter
    // of the area.
    const float radius = std::sqrt(1.0f - random.GetFloat());
    WriteStruct(Vector2f(std::cos(angle) * radius, std::sin(angle) * radius), out);
}

void GetRotation(Quaternionf* out)
{
    Random& random = GetScriptingRandom();
    float components[4];
    // Each draw is mapped from 0..1 to 1..-1, so 0.25 becomes 0.5. Normalising points of a cube
    // favours its corners, so these rotations aren't evenly spread; GetRotationUniform's are.
    for (float& component : components)
        component = 1.0f - 2.0f * random.GetFloat();
    const Quaternionf q(components[0], components[1], components[2], components[3]);
    const float length = Magnitude(q);
    // Four draws near 0.5 give a length near zero; the identity avoids dividing by it.
    WriteStruct(length < 1e-5f ? Quaternionf::Identity() : WithNonNegativeW(q * (1.0f / length)), out);
}

void GetRotationUniform(Quaternionf* out)
{
    Random& random = GetScriptingRandom();
    // Three draws, each in its own statement to fix their order; as arguments of one call their
    // order would be unspecified and a seed might not repeat its rotations.
    const float u = 1.0f - random.GetFloat();
    const float first = kTwoPi * (1.0f - random.GetFloat());
    const float second = kTwoPi * (1.0f - random.GetFloat());
    // The squares of outer and inner add up to 1, so the quaternion needs no normalising: u = 0.36
    // gives 0.8 and 0.6, and 0.64 + 0.36 = 1.
    const float outer = std::sqrt(1.0f - u);
    const float inner = std::sqrt(u);
    WriteStruct(WithNonNegativeW(Quaternionf(std::sin(first) * outer, std::cos(first) * outer, std::sin(second) * inner,
                                             std::cos(second) * inner)),
                out);
}

const char* const kRandomCallNames[] = {
    "OrvexEngine.Random::get_seed",
    "OrvexEngine.Random::set_seed",
    "OrvexEngine.Random::InitState",
    "OrvexEngine.Random::INTERNAL_get_state",
    "OrvexEngine.Random::INTERNAL_set_state",
    "OrvexEngine.Random::get_value",
    "OrvexEngine.Random::Range",
    "OrvexEngine.Random::RandomRangeInt",
    "OrvexEngine.Random::INTERNAL_get_onUnitSphere",
    "OrvexEngine.Random::INTERNAL_get_insideUnitSphere",
    "OrvexEngine.Random::GetRandomUnitCircle",
    "OrvexEngine.Random::INTERNAL_get_rotation",
    "OrvexEngine.Random::INTERNAL_get_rotationUniform",
    nullptr,
};
// InitState appears twice on purpose, for the second and third names; removing one would shift
// every later function onto the wrong name.
const void* const kRandomCallFunctions[] = {
    reinterpret_cast<const void*>(&GetSeed),
    reinterpret_cast<const void*>(&InitState),
    reinterpret_cast<const void*>(&InitState),
    reinterpret_cast<const void*>(&GetState),
    reinterpret_cast<const void*>(&SetState),
    reinterpret_cast<const void*>(&GetValue),
    reinterpret_cast<const void*>(&Range),
    reinterpret_cast<const void*>(&RandomRangeInt),
    reinterpret_cast<const void*>(&GetOnUnitSphere),
    reinterpret_cast<const void*>(&GetInsideUnitSphere),
    reinterpret_cast<const void*>(&GetRandomUnitCircle),
    reinterpret_cast<const void*>(&GetRotation),
    reinterpret_cast<const void*>(&GetRotationUniform),
    nullptr,
};
static_assert(sizeof(kRandomCallNames) == sizeof(kRandomCallFunctions), "one function per name");

void RegisterRandomBindings()
{
    RegisterInternalCallTable(InternalCallTable{kRandomCallNames, kRandomCallFunctions});
}

const CoreInternalCallRegistration s_Random(kCallsRandom, RegisterRandomBindings);
} // namespace
