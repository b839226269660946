// The particle system's animation binding: the module slots, the sorted
// records and the lookups (ParticleSystemPropertyBinding.h).

#include "Runtime/Particles/ParticleSystemPropertyBinding.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemSupport.h"

namespace
{
// --- Modules that read and write their own values by index ----------------------

template<class Module, Module ParticleSystemModules::*Member>
float GetOwn(const ParticleSystem& system, uint32_t index)
{
    return (system.GetModules().*Member).GetAnimatedProperty(index);
}
// The member pointer is a template argument, so each module gets its own plain function whose
// signature fits the get and set pointers of a ParticleSystemPropertySlot.
template<class Module, Module ParticleSystemModules::*Member>
void SetOwn(ParticleSystem& system, uint32_t index, float value)
{
    (system.GetModules().*Member).SetAnimatedProperty(index, value);
}
template<class Module>
void AddOwnNames(const char* key, ParticlePropertyNames& names)
{
    // The position in these tables becomes the record's index and later reaches
    // GetAnimatedProperty and SetAnimatedProperty unchanged, so the name tables and the module's
    // own index handling have to keep the same order.
    for (uint32_t i = 0; i < Module::kAnimatedPropertyCount; ++i)
        names.Add(key, Module::kAnimatedPropertyNames[i], Module::kAnimatedPropertyIsBool[i]);
}

// --- Modules whose settings are walked by a visitor --------------------------------
//
// One walk per module names its properties in index order and reaches
// their fields: the names visitor collects the paths, the field visitor
// stops at one index.

enum class FieldKind : uint8_t
{
    kFloat,
    kCurve,
    // Stored as a bool. Whether the property also has the bool value kind is decided separately,
    // by `boolKind`.
    kBool,
    // Burst counts: truncated to 64 bits, the low 32 kept.
    kUnsigned,
    kSigned,
};

// Where one property lives and how it is to be read. The address is untyped, so `kind` has to name
// the real type behind it; a null address means the walk ended before the wanted index.
struct FieldRef
{
    FieldKind kind = FieldKind::kFloat;
    void* address = nullptr;
};

struct NameVisitor
{
    ParticlePropertyNames& names;
    const char* key;

    // `boolKind`: the property has the bool kind (some bools have the float
    // kind).
    void Field(const char* name, FieldKind, void*, bool boolKind = false) { names.Add(key, name, boolKind); }
    // A curve counts as one property, its scalar: m_Dampen under CollisionModule becomes
    // "CollisionModule.m_Dampen.scalar".
    void Curve(const char* name, MinMaxCurve&) { names.Add(key, (std::string(name) + ".scalar").c_str(), false); }
    void Colors(const char* name, MinMaxGradient&)
    {
        // This channel order must match FieldVisitor::Colors, which counts r, g, b, a of minColor
        // and then of maxColor; otherwise a path would reach another channel's field.
        static const char* const kChannels[8] = {"minColor.r", "minColor.g", "minColor.b", "minColor.a",
                                                 "maxColor.r", "maxColor.g", "maxColor.b", "maxColor.a"};
        for (const char* channel : kChannels)
            names.Add(key, (std::string(name) + "." + channel).c_str(), false);
    }
    void Range(const char* name, Vector2f&)
    {
        names.Add(key, (std::string(name) + ".x").c_str(), false);
        names.Add(key, (std::string(name) + ".y").c_str(), false);
    }
    // Names without the module key.
    void Unkeyed(const char* name, FieldKind, void*, bool boolKind) { names.Add(nullptr, name, boolKind); }
};

// Finds the field at `index` by counting Take calls. It has to count as many entries per call as
// NameVisitor adds: one for a field or curve, eight for a gradient, two for a range.
struct FieldVisitor
{
    uint32_t index = 0;
    uint32_t at = 0;
    FieldRef found;

    void Take(FieldKind kind, void* address)
    {
        // The counter moves on at each call, hit or miss, so at most one call matches. In
        // VisitColorBySpeed, index 2 stops at minColor.b, index 8 at range.x and index 9 at
        // range.y; index 10 matches nothing and `found` keeps its null address.
        if (at++ == index)
            found = FieldRef{kind, address};
    }
    void Field(const char*, FieldKind kind, void* address, bool = false) { Take(kind, address); }
    void Curve(const char*, MinMaxCurve& curve) { Take(FieldKind::kCurve, &curve); }
    void Colors(const char*, MinMaxGradient& gradient)
    {
        for (ColorRGBAf* color : {&gradient.minColor, &gradient.maxColor})
            for (float* channel : {&color->r, &color->g, &color->b, &color->a})
                Take(FieldKind::kFloat, channel);
    }
    void Range(const char*, Vector2f& range)
    {
        Take(FieldKind::kFloat, &range.x);
        Take(FieldKind::kFloat, &range.y);
    }
    void Unkeyed(const char*, FieldKind kind, void* address, bool) { Take(kind, address); }
};

// The order of the calls in a walk is the index order, for names and fields alike. GenerateBinding
// hands out the hash of the path, not the index, so changing a string in a walk unbinds curves
// made for it, while reordering the calls does not. The unused settings parameter keeps the
// signature that FieldVisit and NameVisit ask for.
template<class V>
void VisitCollision(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings&)
{
    CollisionModule& m = modules.collision;
    v.Curve("m_Dampen", m.m_Dampen);
    v.Curve("m_Bounce", m.m_Bounce);
    v.Curve("m_EnergyLossOnCollision", m.m_EnergyLossOnCollision);
    v.Field("minKillSpeed", FieldKind::kFloat, &m.minKillSpeed);
    v.Field("maxKillSpeed", FieldKind::kFloat, &m.maxKillSpeed);
    // A bool in storage but of the float value kind, since `boolKind` is left at false;
    // interiorCollisions below passes true. The stored bool is read and written the same way for
    // both.
    v.Field("collidesWithDynamic", FieldKind::kBool, &m.collidesWithDynamic);
    v.Field("interiorCollisions", FieldKind::kBool, &m.interiorCollisions, true);
    v.Field("radiusScale", FieldKind::kFloat, &m.radiusScale);
}

template<class V>
void VisitColorBySpeed(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings&)
{
    ColorBySpeedModule& m = modules.colorBySpeed;
    v.Colors("gradient", m.gradient);
    v.Range("range", m.range);
}

template<class V>
void VisitColor(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings&)
{
    v.Colors("gradient", modules.color.gradient);
}

template<class V>
void VisitEmission(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings&)
{
    EmissionModule& m = modules.emission;
    v.Curve("rateOverTime", m.rateOverTime);
    v.Curve("rateOverDistance", m.rateOverDistance);
    // Captureless lambdas convert to plain function pointers, so one static table can reach a
    // member of whichever burst it is given.
    struct BurstField
    {
        const char* name;
        FieldKind kind;
        void* (*address)(ParticleSystemEmissionBurst&);
    };
    static const BurstField kFields[] = {
        {"minCount", FieldKind::kUnsigned, [](ParticleSystemEmissionBurst& b) -> void* { return &b.minCount; }},
        {"maxCount", FieldKind::kUnsigned, [](ParticleSystemEmissionBurst& b) -> void* { return &b.maxCount; }},
        {"time", FieldKind::kFloat, [](ParticleSystemEmissionBurst& b) -> void* { return &b.time; }},
        {"cycleCount", FieldKind::kUnsigned, [](ParticleSystemEmissionBurst& b) -> void* { return &b.cycleCount; }},
        {"repeatInterval", FieldKind::kFloat,
         [](ParticleSystemEmissionBurst& b) -> void* { return &b.repeatInterval; }},
    };
    // The fields form the outer loop: the minCount entries of all bursts come first, then the
    // maxCount entries, and so on. After the two curves at 0 and 1, the time of burst 1 therefore
    // has index 2 + 2 * kMaxBursts + 1. The walk covers kMaxBursts entries rather than
    // m_BurstCount, so the indexes do not shift with a system's current number of bursts.
    for (const BurstField& field : kFields)
        for (int burst = 0; burst < EmissionModule::kMaxBursts; ++burst)
        {
            // The string lives only for this pass of the loop. NameVisitor copies it into its
            // entry and FieldVisitor ignores it.
            const std::string name = "m_Bursts.Array.data[" + std::to_string(burst) + "]." + field.name;
            v.Field(name.c_str(), field.kind, field.address(m.m_Bursts[burst]));
        }
    v.Field("m_BurstCount", FieldKind::kSigned, &m.m_BurstCount);
}

template<class V>
void VisitInitial(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings& main)
{
    InitialModule& m = modules.initial;
    v.Unkeyed("looping", FieldKind::kBool, &main.looping, true);
    v.Unkeyed("simulationSpeed", FieldKind::kFloat, &main.simulationSpeed, false);
    // Unlike the Curve calls, this path gets no ".scalar" suffix, yet the kCurve kind still reads
    // and writes the curve's scalar.
    v.Unkeyed("startDelay", FieldKind::kCurve, &main.startDelay, false);
    v.Curve("startLifetime", m.startLifetime);
    v.Curve("startSpeed", m.startSpeed);
    v.Curve("startSize", m.startSize);
    v.Curve("startSizeY", m.startSizeY);
    v.Curve("startSizeZ", m.startSizeZ);
    v.Curve("startRotationX", m.startRotationX);
    v.Curve("startRotationY", m.startRotationY);
    v.Curve("startRotation", m.startRotation);
    v.Colors("startColor", m.startColor);
    v.Field("randomizeRotationDirection", FieldKind::kFloat, &m.randomizeRotationDirection);
    v.Curve("gravityModifier", m.gravityModifier);
}

template<class V>
void VisitLights(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings&)
{
    LightsModule& m = modules.lights;
    v.Field("ratio", FieldKind::kFloat, &m.ratio);
    v.Field("randomDistribution", FieldKind::kBool, &m.randomDistribution, true);
    v.Field("useParticleColor", FieldKind::kBool, &m.useParticleColor, true);
    v.Field("sizeAffectsRange", FieldKind::kBool, &m.sizeAffectsRange, true);
    v.Field("alphaAffectsIntensity", FieldKind::kBool, &m.alphaAffectsIntensity, true);
    v.Curve("rangeCurve", m.rangeCurve);
    v.Curve("intensityCurve", m.intensityCurve);
}

template<class V>
void VisitSizeBySpeed(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings&)
{
    SizeBySpeedModule& m = modules.sizeBySpeed;
    v.Curve("curve", m.curve);
    v.Curve("y", m.y);
    v.Curve("z", m.z);
    v.Range("range", m.range);
}

template<class V>
void VisitSize(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings&)
{
    SizeModule& m = modules.size;
    v.Curve("curve", m.curve);
    v.Curve("y", m.y);
    v.Curve("z", m.z);
}

template<class V>
void VisitTrail(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings&)
{
    TrailModule& m = modules.trail;
    v.Field("ratio", FieldKind::kFloat, &m.ratio);
    v.Curve("lifetime", m.lifetime);
    v.Field("minVertexDistance", FieldKind::kFloat, &m.minVertexDistance);
    v.Field("dieWithParticles", FieldKind::kBool, &m.dieWithParticles, true);
    v.Field("sizeAffectsWidth", FieldKind::kBool, &m.sizeAffectsWidth, true);
    v.Field("sizeAffectsLifetime", FieldKind::kBool, &m.sizeAffectsLifetime, true);
    v.Field("inheritParticleColor", FieldKind::kBool, &m.inheritParticleColor, true);
    v.Colors("colorOverLifetime", m.colorOverLifetime);
    v.Curve("widthOverTrail", m.widthOverTrail);
    v.Colors("colorOverTrail", m.colorOverTrail);
}

template<class V>
void VisitTrigger(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings&)
{
    // CollisionModule names a radiusScale too; the module key keeps the two paths apart.
    v.Field("radiusScale", FieldKind::kFloat, &modules.trigger.radiusScale);
}

template<class V>
void VisitUV(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings&)
{
    UVModule& m = modules.uv;
    v.Curve("frameOverTime", m.frameOverTime);
    v.Curve("startFrame", m.startFrame);
}

template<class V>
void VisitVelocity(V& v, ParticleSystemModules& modules, ParticleSystemMainSettings&)
{
    VelocityModule& m = modules.velocity;
    v.Curve("x", m.x);
    v.Curve("y", m.y);
    v.Curve("z", m.z);
}

float ReadField(const FieldRef& field)
{
    switch (field.kind)
    {
    case FieldKind::kFloat:
        return *static_cast<const float*>(field.address);
    case FieldKind::kCurve:
        return static_cast<const MinMaxCurve*>(field.address)->scalar;
    case FieldKind::kBool:
        return *static_cast<const bool*>(field.address) ? 1.0f : 0.0f;
    case FieldKind::kUnsigned:
        // A float holds whole numbers exactly only up to 2^24, so a count of 16777217 reads as
        // 16777216.
        return float(*static_cast<const uint32_t*>(field.address));
    case FieldKind::kSigned:
        return float(*static_cast<const int32_t*>(field.address));
    }
    return 0.0f;
}

void WriteField(const FieldRef& field, float value)
{
    switch (field.kind)
    {
    case FieldKind::kFloat:
        *static_cast<float*>(field.address) = value;
        return;
    case FieldKind::kCurve:
        static_cast<MinMaxCurve*>(field.address)->SetScalar(value);
        return;
    // Any value but zero gives true: 0.3 and NaN do, -0.0 does not.
    case FieldKind::kBool:
        *static_cast<bool*>(field.address) = value != 0.0f;
        return;
    // Going through a signed 64-bit value keeps negative input defined: 2.9 stores 2 and -1 stores
    // 4294967295, where a direct cast of a negative float to uint32_t would be undefined.
    case FieldKind::kUnsigned:
        *static_cast<uint32_t*>(field.address) = uint32_t(uint64_t(TruncateToInt64(value)));
        return;
    case FieldKind::kSigned:
        *static_cast<int32_t*>(field.address) = TruncateToInt32(value);
        return;
    }
}

using FieldVisit = void (*)(FieldVisitor&, ParticleSystemModules&, ParticleSystemMainSettings&);
using NameVisit = void (*)(NameVisitor&, ParticleSystemModules&, ParticleSystemMainSettings&);

template<FieldVisit Visit>
float GetVisited(const ParticleSystem& system, uint32_t index)
{
    // Reading goes through the same walk as writing.
    ParticleSystem& target = const_cast<ParticleSystem&>(system);
    // A new visitor per call starts the count at 0. Each access walks the module's whole list, so
    // its cost grows with the number of properties and not with the index.
    FieldVisitor v;
    v.index = index;
    Visit(v, target.GetModules(), target.main);
    return v.found.address != nullptr ? ReadField(v.found) : 0.0f;
}
template<FieldVisit Visit>
void SetVisited(ParticleSystem& system, uint32_t index, float value)
{
    FieldVisitor v;
    v.index = index;
    Visit(v, system.GetModules(), system.main);
    if (v.found.address != nullptr)
        WriteField(v.found, value);
}
template<NameVisit Visit>
void AddVisitedNames(const char* key, ParticlePropertyNames& names)
{
    // Naming takes no values: default modules stand in for a system's.
    ParticleSystemModules* modules = ParticleSystemModules::Create();
    ParticleSystemMainSettings main;
    NameVisitor v{names, key};
    Visit(v, *modules, main);
    // The entries own their paths as std::string, so nothing in `names` points into the modules
    // destroyed here.
    ParticleSystemModules::Destroy(modules);
}

#define ORVEX_OWN_SLOT(KEY, TYPE, MEMBER)                                                                              \
    {                                                                                                                  \
        KEY, &AddOwnNames<TYPE>, &GetOwn<TYPE, &ParticleSystemModules::MEMBER>,                                        \
            &SetOwn<TYPE, &ParticleSystemModules::MEMBER>                                                              \
    }
// VISIT is instantiated once per visitor, so a slot's names and its accessors come from the same
// sequence of calls. KEY is stored as a pointer and must outlive the table, as a string literal
// does.
#define ORVEX_VISITED_SLOT(KEY, VISIT)                                                                                 \
    {                                                                                                                  \
        KEY, &AddVisitedNames<&VISIT<NameVisitor>>, &GetVisited<&VISIT<FieldVisitor>>,                                 \
            &SetVisited<&VISIT<FieldVisitor>>                                                                          \
    }

// The animatable modules in slot order: alphabetical, but the external
// forces before emission.
const ParticleSystemPropertySlot kSlots[kParticleSystemPropertySlotCount] = {
    ORVEX_OWN_SLOT("ClampVelocityModule", ClampVelocityModule, clampVelocity),
    ORVEX_VISITED_SLOT("CollisionModule", VisitCollision),
    ORVEX_VISITED_SLOT("ColorBySpeedModule", VisitColorBySpeed),
    ORVEX_VISITED_SLOT("ColorModule", VisitColor),
    ORVEX_OWN_SLOT("CustomDataModule", CustomDataModule, customData),
    ORVEX_OWN_SLOT("ExternalForcesModule", ExternalForcesModule, externalForces),
    ORVEX_VISITED_SLOT("EmissionModule", VisitEmission),
    ORVEX_OWN_SLOT("ForceModule", ForceModule, force),
    ORVEX_OWN_SLOT("InheritVelocityModule", InheritVelocityModule, inheritVelocity),
    ORVEX_VISITED_SLOT("InitialModule", VisitInitial),
    ORVEX_VISITED_SLOT("LightsModule", VisitLights),
    ORVEX_OWN_SLOT("NoiseModule", NoiseModule, noise),
    ORVEX_OWN_SLOT("RotationBySpeedModule", RotationBySpeedModule, rotationBySpeed),
    ORVEX_OWN_SLOT("RotationModule", RotationModule, rotation),
    ORVEX_OWN_SLOT("ShapeModule", ShapeModule, shape),
    ORVEX_VISITED_SLOT("SizeBySpeedModule", VisitSizeBySpeed),
    ORVEX_VISITED_SLOT("SizeModule", VisitSize),
    ORVEX_VISITED_SLOT("TrailModule", VisitTrail),
    ORVEX_VISITED_SLOT("TriggerModule", VisitTrigger),
    ORVEX_VISITED_SLOT("UVModule", VisitUV),
    ORVEX_VISITED_SLOT("VelocityModule", VisitVelocity),
};

#undef ORVEX_OWN_SLOT
#undef ORVEX_VISITED_SLOT

ParticleSystemPropertyBinding* s_Binding = nullptr;

// Orders by the hash as a signed number, as the constructor's sort does: 0x80000000 comes before
// 1. The two comparisons have to change together, or the binary search in Find would miss records.
bool HashLess(const ParticleSystemPropertyRecord& a, uint32_t hash)
{
    return int32_t(a.hash) < int32_t(hash);
}
} // namespace

void ParticlePropertyNames::Add(const char* key, const char* name, bool isBool)
{
    Entry entry;
    entry.path = key != nullptr ? std::string(key) + "." + name : std::string(name);
    entry.isBool = isBool;
    entries.push_back(entry);
}

const ParticleSystemPropertySlot* GetParticleSystemPropertySlots()
{
    return kSlots;
}

// Flattens the slot table: each slot lists its paths, each path is hashed, and the record keeps
// the way back to the slot and to the place within it.
ParticleSystemPropertyBinding::ParticleSystemPropertyBinding()
{
    for (const ParticleSystemPropertySlot& slot : kSlots)
    {
        ParticlePropertyNames names;
        slot.registerNames(slot.moduleKey, names);
        for (uint32_t i = 0; i < names.entries.size(); ++i)
        {
            ParticleSystemPropertyRecord record;
            record.hash = ComputeCRC32OfString(names.entries[i].path.c_str());
            // Points into the static slot table, so the record owns nothing.
            record.slot = &slot;
            record.kind = names.entries[i].isBool ? &MessageParameterTypes::Bool : &MessageParameterTypes::Float;
            // Counts from 0 within the slot, not across slots, because the slot's get and set take
            // it as it is.
            record.index = i;
            m_Records.push_back(record);
        }
    }
    // Find relies on this order. Records with equal hashes would lie side by side and only the
    // first would be found, so a new path must not share its CRC with an existing one.
    std::sort(m_Records.begin(), m_Records.end(),
              [](const ParticleSystemPropertyRecord& a, const ParticleSystemPropertyRecord& b)
              { return int32_t(a.hash) < int32_t(b.hash); });
}

const ParticleSystemPropertyRecord* ParticleSystemPropertyBinding::Find(uint32_t hash) const
{
    // lower_bound gives the first record not below the hash, which may be the end or a neighbour
    // with a larger hash. Both checks are needed, the end first, before `found` is read.
    const ParticleSystemPropertyRecord* found = std::lower_bound(m_Records.begin(), m_Records.end(), hash, HashLess);
    return found != m_Records.end() && found->hash == hash ? found : nullptr;
}

// Turns a path into the attribute that the other methods take. On failure `attribute` keeps its
// old value.
bool ParticleSystemPropertyBinding::GenerateBinding(const char* attributeName, bool pptrCurve,
                                                    uint32_t& attribute) const
{
    if (pptrCurve || attributeName == nullptr)
        return false;
    const uint32_t hash = ComputeCRC32OfString(attributeName);
    if (Find(hash) == nullptr)
        return false;
    // The hash itself serves as the attribute, so later calls search the records again instead of
    // holding a pointer or a position.
    attribute = hash;
    return true;
}

const RuntimeTypeRecord* ParticleSystemPropertyBinding::GetValueType(uint32_t attribute) const
{
    const ParticleSystemPropertyRecord* record = Find(attribute);
    return record != nullptr ? record->kind : nullptr;
}

float ParticleSystemPropertyBinding::GetFloatValue(Object* target, uint32_t attribute) const
{
    const ParticleSystemPropertyRecord* record = Find(attribute);
    // Null is ruled out before IsDerivedFrom is called, and the type is checked before the cast
    // below.
    if (record == nullptr || target == nullptr || !target->IsDerivedFrom(ParticleSystem::GetTypeStatic()))
        return 0.0f;
    return record->slot->get(*static_cast<ParticleSystem*>(target), record->index);
}

void ParticleSystemPropertyBinding::SetFloatValue(Object* target, uint32_t attribute, float value) const
{
    const ParticleSystemPropertyRecord* record = Find(attribute);
    if (record == nullptr || target == nullptr || !target->IsDerivedFrom(ParticleSystem::GetTypeStatic()))
        return;
    ParticleSystem& system = *static_cast<ParticleSystem*>(target);
    // Comes after the checks, so a rejected write does not wait for the job, and before `set`, so
    // the settings do not change under a running update.
    system.SyncJobs(false);
    record->slot->set(system, record->index, value);
}

void RegisterParticleSystemPropertyBinding()
{
    RegisterClassAnimationBinding(s_Binding, ParticleSystem::GetTypeStatic(), kParticleSystemBindingKind);
}

void ReleaseParticleSystemPropertyBinding()
{
    ReleaseClassAnimationBinding(s_Binding);
}
