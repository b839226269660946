#pragma once

// The stored form of the off-mesh link's version 2, for tests and fuzz
// targets: the area under its old name m_NavMeshLayer, then the agent type.

#include <cstdint>

struct OlderOffMeshLinkForm
{
    uint32_t layer = 5;
    int32_t agentTypeID = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(layer, "m_NavMeshLayer");
        transfer.Transfer(agentTypeID, "m_AgentTypeID");
    }
};
