#include "Kits/Win32/Win32Dialogs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "Runtime/Core/Disk/PosixDisk.h"

namespace
{
win32::DialogCapture g_Capture = nullptr;
void* g_CaptureUserData = nullptr;

// Standard error as the process got it: taken during static initialization,
// before the log file can take descriptor 2 over.
int TakeDialogDescriptor()
{
    int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    return fd >= 0 ? fd : STDERR_FILENO;
}
const int g_DialogFd = TakeDialogDescriptor();

void WriteText(const char* text)
{
    uint64_t done = 0;
    PosixDisk::WriteFully(g_DialogFd, -1, std::strlen(text), text, &done);
}

void Render(const win32::DialogRecord& record)
{
    if (g_Capture != nullptr)
    {
        g_Capture(record, g_CaptureUserData);
        return;
    }
    WriteText("[");
    WriteText(record.caption != nullptr ? record.caption : "");
    WriteText("] ");
    WriteText(record.text != nullptr ? record.text : "");
    WriteText("\n");
    if (record.details != nullptr)
    {
        WriteText("Details:\n");
        WriteText(record.details);
        WriteText("\n");
    }
}
} // namespace

namespace win32
{
void SetDialogCapture(DialogCapture capture, void* userData)
{
    g_Capture = capture;
    g_CaptureUserData = userData;
}

int32_t MessageBox(const char* text, const char* caption, uint32_t style)
{
    Render(DialogRecord{kDialogMessageBox, caption, text, nullptr, style});
    return kDialogOk;
}

int32_t ShowErrorDialog(const char* caption, const char* message, const char* details)
{
    Render(DialogRecord{kDialogError, caption, message, details != nullptr ? details : "", kMessageBoxIconError});
    return kDialogOk;
}
} // namespace win32
