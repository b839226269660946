// A stand-in runtime library for the loader's tests: every entry of the
// table, each answering zero or null (so the root domain is never made).
// Names given as STUB_MISSING_<n> compile definitions are left out.

#include "Runtime/Mono/MonoFunctionTable.h"

namespace
{
template<class T>
T Zero()
{
    return T();
}
} // namespace

#define ORVEX_MONO_FUNCTION(ret, name, params)                                                                         \
    extern "C" __attribute__((visibility("default"))) ret name params                                                  \
    {                                                                                                                  \
        return Zero<ret>();                                                                                            \
    }
#include "Runtime/Mono/MonoFunctions.def"
#undef ORVEX_MONO_FUNCTION
