#pragma once

// What the binary stream kinds share: the cached reader or writer their bytes
// move through, and the members that only pass a field on. A field moves as
// its SerializeTraits say, its name and type name unused; the root object is
// handed the stream itself. Stream is the kind that derives from this.
//
// Threading: one pass on one thread.

#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

template<class Stream, class Cache>
class BinaryStreamKind
{
public:
    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, AsStream());
    }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, TransferMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, AsStream());
    }
    template<class T>
    void TransferRoot(T& object, const char*)
    {
        object.Transfer(AsStream());
    }

    void Align() { m_Cache.Align4(); }

protected:
    Cache m_Cache;

private:
    Stream& AsStream() { return static_cast<Stream&>(*this); }
};
