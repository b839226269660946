#pragma once

// Message boxes and the error dialog of the player shell. There is no window
// system here: a box or dialog is rendered as text on the standard error the
// process started with (duplicated before anything can redirect descriptor 2
// into the log file), and "pressing OK" is immediate.
//
// Rendering (every line ends with "\n"; the texts are written unchanged):
//   message box:   "[<caption>] <text>"
//   error dialog:  "[<caption>] <message>", "Details:", then the details.
//
// A capture hook, when set, receives each box or dialog instead of the
// rendering; tests use it to see exactly what would be shown.
//
// Threading: any thread; the capture hook is set by the main thread before
// other threads start.

#include <cstdint>

namespace win32
{
enum MessageBoxStyle : uint32_t
{
    kMessageBoxOk = 0x0,
    kMessageBoxIconError = 0x10,
};

enum DialogResult : int32_t
{
    kDialogOk = 1,
};

enum DialogKind : int32_t
{
    kDialogMessageBox,
    kDialogError,
};

struct DialogRecord
{
    DialogKind kind;
    const char* caption;
    const char* text;
    // The error dialog's "Details:" block; null for a message box.
    const char* details;
    uint32_t style;
};

typedef void (*DialogCapture)(const DialogRecord& record, void* userData);
// Null restores the rendering on standard error.
void SetDialogCapture(DialogCapture capture, void* userData);

// Returns kDialogOk.
int32_t MessageBox(const char* text, const char* caption, uint32_t style);
// The modal error dialog: caption, message line and a read-only details
// block. Returns kDialogOk.
int32_t ShowErrorDialog(const char* caption, const char* message, const char* details);
} // namespace win32
