/*
 * Returns one shared, unchanging settings record built from the default member values.
 */
#include "Runtime/Renderers/GISettings.h"

const GISettings& GetDynamicGISettings()
{
    static const GISettings reset;
    return reset;
}
