// Nothing references this file: its registration reaches the start-up table
// only when the library is linked whole.

#include "Runtime/Core/Utilities/InitCleanupTable.h"

extern "C" int g_LinkProbeInitRuns;
int g_LinkProbeInitRuns = 0;

namespace
{
void LinkProbeInit(void*)
{
    ++g_LinkProbeInitRuns;
}

// Order 12345 marks this entry for the test that looks for it.
StaticRegistration s_LinkProbeRegistration("LinkProbe", LinkProbeInit, nullptr, 12345);
} // namespace
