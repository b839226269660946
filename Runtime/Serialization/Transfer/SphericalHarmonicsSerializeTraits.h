#pragma once

// Serialized form of SphericalHarmonicsL2: "SphericalHarmonicsL2" with the 27
// "float" fields "sh[ 0]" ... "sh[26]" (coefficient k of channel c at 9c + k).
// It moves as one block: its memory layout is the stored one.

#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

template<>
struct SerializeTraits<SphericalHarmonicsL2> : SerializeTraitsValueRecord<SphericalHarmonicsL2>
{
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount; ++i)
            transfer.Transfer(data.sh[i], SphericalHarmonicsL2::GetFieldName(i));
    }
};
