#pragma once

// The commands the engine writes into the GI kit's command ring: a callback
// with inline data, the two light commands (a spot light's 96-byte record,
// or a point or directional light's 64-byte one, with the light's key, two
// values and two flags) and the GUID commands of the per-system and
// per-probe-set operations. Each is copied into a ring slot of its own size
// and executed on the kit's worker in queue order.
//
// The Queue functions reserve a slot of the command's size, copy the command
// into it and commit it (which wakes the worker); false, with nothing
// queued, for a command the ring can never hold. Whether to queue or to run
// a command at once on the caller is the caller's choice. Producer thread.

#include <cstddef>
#include <cstdint>

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"

class GICallbackCommand : public Enlighten::Command
{
public:
    typedef void (*Function)(Enlighten::UpdateManagerWorker* worker, void* data);
    static const size_t kDataBytes = 16;

    // Copies at most kDataBytes of data (the rest zero).
    GICallbackCommand(Function function, const void* data, size_t bytes);
    void Execute(Enlighten::UpdateManagerWorker* worker) override;
    Enlighten::CommandKind GetKind() const override { return Enlighten::kCommandCallback; }

    Function m_Function;
    alignas(8) uint8_t m_Data[kDataBytes];
};

// The light commands share their execution: the worker's add-or-update with
// a descriptor of the key, the command's own record, the values and flags.
template<class Record>
class GILightCommandOf : public Enlighten::Command
{
public:
    void Execute(Enlighten::UpdateManagerWorker* worker) override { worker->AddOrUpdateLight(GetDescriptor()); }
    Enlighten::CommandKind GetKind() const override { return Enlighten::kCommandLight; }
    Enlighten::LightDescriptor GetDescriptor() const
    {
        Enlighten::LightDescriptor light;
        light.m_Key = m_Key;
        light.m_Record = &m_Light;
        light.m_FirstValue = m_FirstValue;
        light.m_SecondValue = m_SecondValue;
        light.m_FirstFlag = m_FirstFlag;
        light.m_SecondFlag = m_SecondFlag;
        return light;
    }

    Record m_Light;
    Geo::GeoGuid m_Key;
    uint8_t m_FirstFlag = 0;
    uint8_t m_SecondFlag = 0;
    int32_t m_FirstValue = 0;
    int32_t m_SecondValue = 0;
};

// A point or a directional light record (told apart by its first word).
union GISmallLightRecord
{
    GISmallLightRecord() : m_Point() {}
    Enlighten::PointLight m_Point;
    Enlighten::DirectionalLight m_Directional;
};

typedef GILightCommandOf<Enlighten::SpotLight> GILightCommand;
typedef GILightCommandOf<GISmallLightRecord> GISmallLightCommand;

// A system's albedo input (the albedo and emissive buffers).
typedef Enlighten::SystemGuidCommand<Enlighten::AlbedoInput> GIGuidCommand56;
// The environment GUID of a system or a probe set.
typedef Enlighten::SystemGuidCommand<Geo::GeoGuid> GISystemGuidCommand48;
typedef Enlighten::ProbeSetGuidCommand<Geo::GeoGuid> GIProbeSetGuidCommand48;

bool QueueGICallbackCommand(Enlighten::CommandRing& ring, const GICallbackCommand& command);
bool QueueGIGuidCommand56(Enlighten::CommandRing& ring, const GIGuidCommand56& command);
bool QueueGIGuidCommand48(Enlighten::CommandRing& ring, const GISystemGuidCommand48& command);
bool QueueGIGuidCommand48(Enlighten::CommandRing& ring, const GIProbeSetGuidCommand48& command);
bool QueueGISmallLightCommand(Enlighten::CommandRing& ring, const GISmallLightCommand& command);
bool QueueGILightCommand(Enlighten::CommandRing& ring, const GILightCommand& command);
