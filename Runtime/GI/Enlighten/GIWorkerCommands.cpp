#include "Runtime/GI/Enlighten/GIWorkerCommands.h"

#include <cstring>
#include <new>

namespace
{
template<class T>
bool QueueCommand(Enlighten::CommandRing& ring, const T& command)
{
    void* slot = ring.Reserve(sizeof(T));
    if (slot == nullptr)
        return false;
    new (slot) T(command);
    ring.Commit();
    return true;
}
} // namespace

GICallbackCommand::GICallbackCommand(Function function, const void* data, size_t bytes) : m_Function(function)
{
    std::memset(m_Data, 0, sizeof(m_Data));
    if (data != nullptr)
        std::memcpy(m_Data, data, bytes < kDataBytes ? bytes : kDataBytes);
}

void GICallbackCommand::Execute(Enlighten::UpdateManagerWorker* worker)
{
    if (m_Function != nullptr)
        m_Function(worker, m_Data);
}

bool QueueGICallbackCommand(Enlighten::CommandRing& ring, const GICallbackCommand& command)
{
    return QueueCommand(ring, command);
}

bool QueueGIGuidCommand56(Enlighten::CommandRing& ring, const GIGuidCommand56& command)
{
    return QueueCommand(ring, command);
}

bool QueueGIGuidCommand48(Enlighten::CommandRing& ring, const GISystemGuidCommand48& command)
{
    return QueueCommand(ring, command);
}

bool QueueGIGuidCommand48(Enlighten::CommandRing& ring, const GIProbeSetGuidCommand48& command)
{
    return QueueCommand(ring, command);
}

bool QueueGISmallLightCommand(Enlighten::CommandRing& ring, const GISmallLightCommand& command)
{
    return QueueCommand(ring, command);
}

bool QueueGILightCommand(Enlighten::CommandRing& ring, const GILightCommand& command)
{
    return QueueCommand(ring, command);
}
