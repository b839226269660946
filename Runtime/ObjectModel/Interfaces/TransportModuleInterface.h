#pragma once

// The transport layer's global object as its module slot holds it
// (SetTransportModuleInterface / GetTransportModuleInterface). The library's
// manager derives from it; nothing in this player calls through it, so it
// declares no operations.

class TransportModuleInterface
{
public:
    virtual ~TransportModuleInterface() = default;
};
