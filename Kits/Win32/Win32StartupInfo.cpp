#include "Kits/Win32/Win32StartupInfo.h"

namespace win32
{
void GetStartupInfo(StartupInfo& out)
{
    out = StartupInfo();
}
} // namespace win32
