#include "Runtime/Core/Utilities/CallbackArray.h"

#include "Runtime/Core/Log/LogMessage.h"

void ReportCallbackArrayFull()
{
    LogMessage("Callback registration failed. Increase kMaxCallback.", 0, __FILE__, __LINE__, kLogModeError, 0, 0);
}
