/*
 * Keeps one process-wide copy of the system call hooks and words the last system error through
 * them.
 */
#include "Runtime/GfxDevice/opengles/GLSystem.h"

#include "Runtime/Core/Utilities/StringFormatting.h"

namespace
{
GLSystemFunctions s_Functions;
}

void SetGLSystemFunctions(const GLSystemFunctions& functions)
{
    s_Functions = functions;
}

const GLSystemFunctions& GetGLSystemFunctions()
{
    return s_Functions;
}

CoreString GLLastErrorText()
{
    const GLSystemFunctions& system = s_Functions;
    if (system.getLastError == nullptr)
        return CoreString();
    const uint32_t code = system.getLastError();
    if (system.errorText != nullptr)
        return system.errorText(code);
    // Without the text hook the bare code is shown: 5 gives "error 5".
    return FormatString("error %u", code);
}
