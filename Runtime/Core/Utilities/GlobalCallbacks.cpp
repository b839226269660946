#include "Runtime/Core/Utilities/GlobalCallbacks.h"

#include "Runtime/Core/Log/LogMessage.h"

// Every list has the same layout whatever its arguments, so the record is
// exactly the 56 lists in order.
static_assert(sizeof(GlobalCallbacks) == 56 * sizeof(CallbackArray<>), "GlobalCallbacks holds 56 lists");

namespace
{
// Constant-initialized: usable by static initializers in any file.
constinit GlobalCallbacks g_GlobalCallbacks;
} // namespace

GlobalCallbacks& GetGlobalCallbacks()
{
    return g_GlobalCallbacks;
}
