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
// Dialogs from templates (a control model by id): a dialog is a kit window
// (Win32User.h) of the kit's dialog class whose procedure runs the caller's
// dialog procedure. Its controls are records addressed by (dialog, id): static
// texts, push buttons, check boxes, drop-down lists, list views, tab controls
// and a bitmap picture, each with a rectangle, a visible and an enabled flag.
// A modal dialog (DialogBoxParam) gets WM_INITDIALOG and is then handed to
// the dialog user, which acts as the person in front of it (clicks,
// selections, double-clicks) until the procedure ends the dialog. The default
// user accepts at once: it presses the default button (IDOK). Tests install a
// scripted user. Modeless dialogs (CreateDialogParam) live until destroyed;
// WaitForDialogInput is the wait of a modeless loop between passes, where
// the scripted user's idle step acts.
//
// Threading: message boxes from any thread; the capture hook is set by the
// main thread before other threads start. Dialogs: main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Win32/Win32User.h"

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
    kDialogCancel = 2,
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

// --- Dialogs from templates ---

enum DialogMessageId : uint32_t
{
    kWmNotify = 0x004E,
    kWmInitDialog = 0x0110,
    kWmCommand = 0x0111,
};

// The high word of WM_COMMAND's wParam (the low word is the control id).
enum CommandCode : uint32_t
{
    kBnClicked = 0,
    kCbnSelChange = 1,
};

// NotifyHeader::code of WM_NOTIFY.
enum NotifyCode : int32_t
{
    kNmDblClk = -3,
    kTcnSelChange = -551,
};

enum DialogControlKind : int32_t
{
    kControlStatic,
    kControlGroupBox,
    kControlPushButton,
    kControlDefaultButton,
    kControlCheckBox,
    kControlComboBox,
    kControlListView,
    kControlTab,
    kControlBitmap,
};

// Ids of controls that are never addressed (labels, frames).
constexpr int32_t kStaticControlId = -1;

struct DialogControlDesc
{
    int32_t id;
    DialogControlKind kind;
    const char* text;
    Rect rect;
};

struct DialogTemplate
{
    int32_t id;
    // Null: no caption.
    const char* caption;
    // Client size.
    int32_t width;
    int32_t height;
    // A page shown inside another dialog (no frame, no caption).
    bool child;
    const DialogControlDesc* controls;
    size_t controlCount;
};

// Answers true when it handled the message.
typedef intptr_t (*DialogProcedure)(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct NotifyHeader
{
    WindowHandle from = nullptr;
    uintptr_t id = 0;
    int32_t code = 0;
};

// NM_DBLCLK of a list view.
struct ItemActivate
{
    NotifyHeader header;
    int32_t item = -1;
    int32_t subItem = 0;
};

// Sends WM_INITDIALOG (lParam the parameter); null when the window cannot
// be made. A child template makes a child window of the owner.
WindowHandle CreateDialogParam(const DialogTemplate& dialogTemplate, WindowHandle owner, DialogProcedure procedure,
                               intptr_t parameter);
// Runs the dialog with the dialog user; the EndDialog result, -1 when the
// dialog cannot be made. A user that leaves without ending it closes it
// (IDCANCEL).
intptr_t DialogBoxParam(const DialogTemplate& dialogTemplate, WindowHandle owner, DialogProcedure procedure,
                        intptr_t parameter);
bool EndDialog(WindowHandle dialog, intptr_t result);
bool IsDialog(WindowHandle dialog);
int32_t GetDialogTemplateId(WindowHandle dialog);
// Escape becomes IDCANCEL, Return the default button; true when the message
// was the dialog's (or one of its pages').
bool IsDialogMessage(WindowHandle dialog, const Message& message);
// The dialog or a page below it that holds the control; null when none does.
WindowHandle FindDialogWithControl(WindowHandle dialog, int32_t id);

bool EnableWindow(WindowHandle window, bool enable);
bool IsWindowEnabled(WindowHandle window);

bool HasDlgItem(WindowHandle dialog, int32_t id);
bool SetDlgItemText(WindowHandle dialog, int32_t id, const char* text);
std::string GetDlgItemText(WindowHandle dialog, int32_t id);
bool ShowDlgItem(WindowHandle dialog, int32_t id, bool show);
bool IsDlgItemVisible(WindowHandle dialog, int32_t id);
bool EnableDlgItem(WindowHandle dialog, int32_t id, bool enable);
bool IsDlgItemEnabled(WindowHandle dialog, int32_t id);
bool GetDlgItemRect(WindowHandle dialog, int32_t id, Rect& out);
bool SetDlgItemRect(WindowHandle dialog, int32_t id, const Rect& rect);
bool CheckDlgButton(WindowHandle dialog, int32_t id, bool checked);
bool IsDlgButtonChecked(WindowHandle dialog, int32_t id);
// The picture of a bitmap control (size only; 0 x 0 is none).
bool SetDlgItemBitmap(WindowHandle dialog, int32_t id, int32_t width, int32_t height);
bool GetDlgItemBitmap(WindowHandle dialog, int32_t id, int32_t& width, int32_t& height);

// Drop-down lists; rows are UTF-8, selection -1 for none.
bool ComboResetContent(WindowHandle dialog, int32_t id);
int32_t ComboAddString(WindowHandle dialog, int32_t id, const char* text);
int32_t ComboGetCount(WindowHandle dialog, int32_t id);
std::string ComboGetText(WindowHandle dialog, int32_t id, int32_t row);
bool ComboSetSelection(WindowHandle dialog, int32_t id, int32_t row);
int32_t ComboGetSelection(WindowHandle dialog, int32_t id);

// List views: columns with widths, a row count and cell texts.
bool ListViewSetStyle(WindowHandle dialog, int32_t id, uint32_t extendedStyle);
bool ListViewAddColumn(WindowHandle dialog, int32_t id, const char* title, int32_t width);
int32_t ListViewGetColumnCount(WindowHandle dialog, int32_t id);
int32_t ListViewGetColumnWidth(WindowHandle dialog, int32_t id, int32_t column);
bool ListViewSetItemCount(WindowHandle dialog, int32_t id, int32_t count);
int32_t ListViewGetItemCount(WindowHandle dialog, int32_t id);
bool ListViewSetItemText(WindowHandle dialog, int32_t id, int32_t row, int32_t column, const char* text);
std::string ListViewGetItemText(WindowHandle dialog, int32_t id, int32_t row, int32_t column);

// Tab controls.
int32_t TabInsertItem(WindowHandle dialog, int32_t id, int32_t index, const char* text);
int32_t TabGetCount(WindowHandle dialog, int32_t id);
int32_t TabGetSelection(WindowHandle dialog, int32_t id);
bool TabSetSelection(WindowHandle dialog, int32_t id, int32_t index);

// --- The person in front of the dialog ---
// Each acts on the control as a click or choice would and sends the
// dialog's procedure its WM_COMMAND or WM_NOTIFY; false for a missing or
// disabled control.
bool ClickDlgButton(WindowHandle dialog, int32_t id);
bool ChooseComboRow(WindowHandle dialog, int32_t id, int32_t row);
bool DoubleClickListItem(WindowHandle dialog, int32_t id, int32_t row, int32_t column);
bool ChooseTab(WindowHandle dialog, int32_t id, int32_t index);

struct DialogUser
{
    // Acts on a modal dialog after its WM_INITDIALOG.
    void (*run)(WindowHandle dialog, void* userData) = nullptr;
    // Called from WaitForDialogInput.
    void (*idle)(void* userData) = nullptr;
    void* userData = nullptr;
};
// Null restores the user that accepts at once.
void SetDialogUser(const DialogUser* user);
// Waits for input or the time given: the idle step of a scripted user, else
// a sleep.
void WaitForDialogInput(uint32_t milliseconds);
} // namespace win32
