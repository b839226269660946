#pragma once

// The list transfer of the navigation assets: on the binary readers a stored
// count is checked against the bytes left at the fewest bytes an element
// takes on the stream before the list is sized (the readers' own check
// assumes one byte per element, which lets a forged count of large records
// allocate many times the data); every other kind transfers the list as
// usual. Include in the .cpp files that instantiate a transfer only.
//
// Threading: as the stream.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"

template<class TransferFunction, class List>
void TransferNavList(TransferFunction& transfer, List& list, const char* name, size_t storedElementBytes)
{
    if constexpr (std::is_same_v<TransferFunction, BinaryStreamReader> ||
                  std::is_same_v<TransferFunction, BinaryStreamReaderSwapped>)
    {
        typedef typename SerializeTraits<List>::value_type Element;
        (void)name;
        int32_t stored = 0;
        transfer.TransferBasicData(stored);
        uint32_t count = uint32_t(stored);
        if (!transfer.AcceptCount(count, storedElementBytes))
            count = 0;
        SerializeTraits<List>::ResizeForRead(list, count, transfer.GetMemoryLabel());
        for (uint32_t i = 0; i < count; ++i)
            SerializeTraits<Element>::Transfer(list[i], transfer);
    }
    else
        transfer.Transfer(list, name);
}
