/*
 * Logs the error for a registration that a full callback list turned away.
 */
#include "Runtime/Core/Utilities/CallbackArray.h"

#include "Runtime/Core/Log/LogMessage.h"

void ReportCallbackArrayFull()
{
    ORVEX_ERROR("Callback registration failed. Increase kMaxCallback.");
}
