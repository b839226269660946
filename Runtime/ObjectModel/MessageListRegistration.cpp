// The start-up registration entry of the global message list: nothing to do
// at start-up (the list is created by the first message built), and the
// cleanup pass frees the list. The messages themselves are static.

#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"

namespace
{
void FreeMessageList(void*)
{
    CleanupMessageList();
}

StaticRegistration s_MessageListRegistration("MessageList", nullptr, FreeMessageList, 0);
} // namespace
