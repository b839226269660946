#pragma once

// The body the material and variant-collection targets share: the first
// byte picks the reader (bit 0: the converting reader led by the class's own
// type tree; bit 1: swapped byte order for the binary reader), the rest is
// the object's data; what was read is checked and used, written, read again
// natively, checked again and written to the same bytes.

#include "fuzz/ObjectFuzzSupport.h"

namespace fuzzobjects
{
template<class T, class Use>
void ReadUseAndRoundTrip(const uint8_t* data, size_t size, const TypeTree& tree, Use use)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    std::vector<uint8_t> native;
    {
        TypedObjectHolder<T> first;
        if ((mode & 1) != 0)
            ReadMatching(*first.object, tree, stored);
        else
            Read(*first.object, stored, (mode & 2) != 0);
        use(*first.object);
        native = Write(*first.object);
    }
    TypedObjectHolder<T> again;
    FUZZ_CHECK(Read(*again.object, native, false));
    use(*again.object);
    FUZZ_CHECK(Write(*again.object) == native);
}
} // namespace fuzzobjects
