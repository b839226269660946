#pragma once

// The stored forms of the navigation obstacle's older versions, for tests
// and fuzz targets: version 1 kept a radius and height, version 2 a shape
// and size.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

struct OlderObstacleForm
{
    int32_t version = 1;
    int32_t shape = 0;
    float radius = 0.4f;
    float height = 2.0f;
    Vector3f size = Vector3f(1.0f, 4.0f, 1.0f);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (version == 1)
        {
            transfer.Transfer(radius, "m_Radius");
            transfer.Transfer(height, "m_Height");
        }
        else
        {
            transfer.Transfer(shape, "m_Shape");
            transfer.Transfer(size, "m_Size");
        }
    }
};
