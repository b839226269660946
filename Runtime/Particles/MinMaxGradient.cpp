#include "Runtime/Particles/MinMaxGradient.h"

#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// A version-1 colour: packed bytes, white when the stored data lacks it.
template<class TransferFunction>
void TransferPackedColor(TransferFunction& transfer, ColorRGBAf& color, const char* name)
{
    GradientByteKey bytes;
    bytes.rgba = 0xFFFFFFFFu;
    transfer.Transfer(bytes, name);
    color = ColorRGBAf(float(bytes.Byte(0) / 255.0), float(bytes.Byte(1) / 255.0), float(bytes.Byte(2) / 255.0),
                       float(bytes.Byte(3) / 255.0));
}
} // namespace

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    transfer.Transfer(maxGradient, "maxGradient");
    transfer.Transfer(minGradient, "minGradient");
    if constexpr (TransferFunction::IsMatchingReader())
        if (transfer.IsOldVersion(1))
        {
            TransferPackedColor(transfer, minColor, "minColor");
            TransferPackedColor(transfer, maxColor, "maxColor");
            return;
        }
    transfer.Transfer(minColor, "minColor");
    transfer.Transfer(maxColor, "maxColor");
}

INSTANTIATE_TEMPLATE_TRANSFER(MinMaxGradient)
