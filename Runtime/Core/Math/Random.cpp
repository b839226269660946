#include "Runtime/Core/Math/Random.h"

#include <ctime>

namespace
{
Random g_ScriptingRandom(uint32_t(std::time(nullptr)));
}

Random& GetScriptingRandom()
{
    return g_ScriptingRandom;
}
