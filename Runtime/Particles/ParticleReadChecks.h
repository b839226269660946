#pragma once

// What a particle record's read names when it reports a bad stored value:
// the file the stream reads (the memory stream's name for reads from memory),
// or "the data" for stream kinds that have no file.

template<class TransferFunction>
const char* ParticleReadSource(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetCachedReader().GetPathName(); })
        return transfer.GetCachedReader().GetPathName();
    else
        return "the data";
}
