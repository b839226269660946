/*
 * Models Windows dialog boxes as records, without drawing them. Message boxes and error dialogs go
 * to a capture function or, when none is set, as text to the process's first standard error, and
 * answer OK at once. Template dialogs are keyed by window handle: CreateDialogParam fills a
 * record, the item calls read or change its controls silently, and the click and choose calls also
 * send the message a user's action would. DialogBoxParam hands a dialog to the installed
 * DialogUser instead of pumping messages. The state has no lock and belongs to the main thread.
 */
#include "Kits/Win32/Win32Dialogs.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Disk/PosixDisk.h"

namespace
{
win32::DialogCapture g_Capture = nullptr;
void* g_CaptureUserData = nullptr;

// Standard error as the process got it: taken during static initialization,
// before the log file can take descriptor 2 over.
int TakeDialogDescriptor()
{
    // Asks for a descriptor of 3 or above, clear of the standard three, and closed on exec so that
    // child programs don't inherit it. If the duplication fails, descriptor 2 itself is used.
    int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    return fd >= 0 ? fd : STDERR_FILENO;
}
const int g_DialogFd = TakeDialogDescriptor();

void WriteText(const char* text)
{
    uint64_t done = 0;
    PosixDisk::WriteFully(g_DialogFd, -1, std::strlen(text), text, &done);
}

// The record borrows the caller's strings, so a capture that wants them later must copy them.
// Without a capture, caption A and text B are written as [A] B on one line.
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
    // Null details leave the section out, as for MessageBox. ShowErrorDialog turns null into an
    // empty string, so its text has the Details heading every time.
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

// --- Dialogs from templates ---

namespace
{
// One shape serves each kind of control: combo boxes and tabs share rows and selection, list views
// use columns and cells. Selection -1 means none. Each row of cells has exactly one string per
// column, which the item text calls rely on when they index it.
struct ControlRecord
{
    int32_t id = 0;
    win32::DialogControlKind kind = win32::kControlStatic;
    std::string text;
    win32::Rect rect;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    std::vector<std::string> rows;
    int32_t selection = -1;
    std::vector<std::pair<std::string, int32_t>> columns;
    std::vector<std::vector<std::string>> cells;
    uint32_t extendedStyle = 0;
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
};

// The ended flag only marks that EndDialog was called; the window and this record live on until
// the dialog is destroyed. Pages holds the child dialogs created with this one as owner, in
// creation order.
struct DialogState
{
    int32_t templateId = 0;
    win32::DialogProcedure procedure = nullptr;
    win32::WindowHandle owner = nullptr;
    std::vector<ControlRecord> controls;
    std::vector<win32::WindowHandle> pages;
    bool enabled = true;
    bool ended = false;
    intptr_t result = 0;
};

// Never destroyed (the kits' process-wide tables outlive the allocator's
// users); main thread only.
std::map<win32::WindowHandle, DialogState>& Dialogs()
{
    static auto* dialogs = new std::map<win32::WindowHandle, DialogState>();
    return *dialogs;
}

const win32::DialogUser* g_DialogUser = nullptr;

// Needs both a record and a live window, so a handle whose window is gone counts as no dialog. The
// pointer holds only until the record is erased: look it up again after sending a message.
DialogState* FindDialog(win32::WindowHandle dialog)
{
    auto found = Dialogs().find(dialog);
    return found != Dialogs().end() && win32::IsWindow(dialog) ? &found->second : nullptr;
}

// A control with the static id is never found, and among duplicate ids the first in template order
// wins.
ControlRecord* FindControl(win32::WindowHandle dialog, int32_t id)
{
    DialogState* record = FindDialog(dialog);
    if (record == nullptr || id == win32::kStaticControlId)
        return nullptr;
    for (ControlRecord& control : record->controls)
        if (control.id == id)
            return &control;
    return nullptr;
}

ControlRecord* FindControlOfKind(win32::WindowHandle dialog, int32_t id, win32::DialogControlKind kind)
{
    ControlRecord* control = FindControl(dialog, id);
    return control != nullptr && control->kind == kind ? control : nullptr;
}

bool IsButtonKind(win32::DialogControlKind kind)
{
    return kind == win32::kControlPushButton || kind == win32::kControlDefaultButton || kind == win32::kControlCheckBox;
}

// Gives the dialog's own procedure the first say: a nonzero answer ends the handling with 1.
// Messages that arrive before CreateDialogParam has stored a record go to the default procedure.
intptr_t DialogWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    DialogState* record = FindDialog(window);
    if (record == nullptr || record->procedure == nullptr)
        return win32::DefWindowProc(window, message, wParam, lParam);
    // Copied out because the record can be erased while the procedure runs.
    win32::DialogProcedure procedure = record->procedure;
    if (message == win32::kWmDestroy)
    {
        // The record goes with its window.
        procedure(window, message, wParam, lParam);
        Dialogs().erase(window);
        return 0;
    }
    if (procedure(window, message, wParam, lParam) != 0)
        return 1;
    // The close box of a dialog is its Cancel.
    if (message == win32::kWmClose)
    {
        // Sent as a command, so it comes back through this function and the procedure handles a
        // close like a Cancel click. Nothing is destroyed here; that is left to the procedure or
        // to DialogBoxParam.
        win32::SendMessage(window, win32::kWmCommand, win32::kDialogCancel, 0);
        return 0;
    }
    // Left unhandled, these stop here with 0 instead of reaching the default procedure.
    if (message == win32::kWmInitDialog || message == win32::kWmCommand || message == win32::kWmNotify)
        return 0;
    return win32::DefWindowProc(window, message, wParam, lParam);
}

const char* const kDialogClassName = "#32770";

bool EnsureDialogClass()
{
    if (win32::FindClass(kDialogClassName, nullptr, nullptr) != 0)
        return true;
    win32::WindowClassDesc desc;
    desc.name = kDialogClassName;
    desc.procedure = &DialogWindowProc;
    return win32::RegisterClass(desc, nullptr) != 0;
}

std::u16string Widen(const char* text)
{
    // Captions are ASCII or UTF-8; code units above 0x7F pass as Latin-1,
    // which only the title query sees.
    std::u16string out;
    // The unsigned cast keeps bytes above 0x7F from being sign-extended: byte 0xE9 becomes unit
    // 0x00E9, not 0xFFE9. Null text gives an empty title.
    for (const char* c = text; c != nullptr && *c != 0; ++c)
        out.push_back(static_cast<unsigned char>(*c));
    return out;
}

// Packs the notification code into the upper 16 bits and the control id into the lower 16: code 1
// with id 5 gives 0x00010005, and an id of -1 is cut to 0xFFFF.
void SendCommand(win32::WindowHandle dialog, int32_t id, uint32_t code)
{
    uintptr_t wParam = (static_cast<uintptr_t>(code & 0xFFFFu) << 16) | (static_cast<uint32_t>(id) & 0xFFFFu);
    win32::SendMessage(dialog, win32::kWmCommand, wParam, 0);
}

// Without an enabled, visible OK button the click does nothing, and DialogBoxParam then closes the
// dialog as cancelled.
void AcceptAtOnce(win32::WindowHandle dialog, void*)
{
    win32::ClickDlgButton(dialog, win32::kDialogOk);
}

// With no user installed, a built-in one answers, which clicks OK and has no idle function.
const win32::DialogUser& CurrentUser()
{
    static const win32::DialogUser acceptor{&AcceptAtOnce, nullptr, nullptr};
    return g_DialogUser != nullptr ? *g_DialogUser : acceptor;
}
} // namespace

namespace win32
{
// Sends the init message last, once the record is filled, so the procedure finds its controls, and
// its place among the owner's pages, ready. Texts and rectangles are copied out of the template.
WindowHandle CreateDialogParam(const DialogTemplate& dialogTemplate, WindowHandle owner, DialogProcedure procedure,
                               intptr_t parameter)
{
    if (procedure == nullptr || !EnsureDialogClass())
        return nullptr;
    std::u16string title = Widen(dialogTemplate.caption);
    CreateWindowDesc desc;
    desc.className = kDialogClassName;
    desc.title = title.c_str();
    desc.style = dialogTemplate.child ? kWsChild : (kWsPopup | kWsCaption | kWsSysMenu);
    desc.x = 0;
    desc.y = 0;
    desc.width = dialogTemplate.width;
    desc.height = dialogTemplate.height;
    desc.parent = dialogTemplate.child ? owner : nullptr;
    WindowHandle dialog = CreateWindowEx(desc, nullptr);
    if (dialog == nullptr)
        return nullptr;
    DialogState& record = Dialogs()[dialog];
    record.templateId = dialogTemplate.id;
    record.procedure = procedure;
    record.owner = owner;
    for (size_t i = 0; i < dialogTemplate.controlCount; ++i)
    {
        const DialogControlDesc& source = dialogTemplate.controls[i];
        ControlRecord control;
        control.id = source.id;
        control.kind = source.kind;
        control.text = source.text != nullptr ? source.text : "";
        control.rect = source.rect;
        record.controls.push_back(control);
    }
    if (dialogTemplate.child)
        if (DialogState* parent = FindDialog(owner))
            parent->pages.push_back(dialog);
    // The procedure may end or even destroy the dialog in here, so the record reference isn't used
    // after it, and the handle returned can already be dead.
    SendMessage(dialog, kWmInitDialog, 0, parameter);
    return dialog;
}

// Lets the current user act on the dialog and, if that leaves it open, sends it a close. Answers
// -1 when the dialog could not be created, and the Cancel id when EndDialog was never called.
intptr_t DialogBoxParam(const DialogTemplate& dialogTemplate, WindowHandle owner, DialogProcedure procedure,
                        intptr_t parameter)
{
    WindowHandle dialog = CreateDialogParam(dialogTemplate, owner, procedure, parameter);
    if (dialog == nullptr)
        return -1;
    // The init message can already have ended the dialog, in which case the user is not run.
    DialogState* record = FindDialog(dialog);
    if (record != nullptr && !record->ended)
    {
        const DialogUser& user = CurrentUser();
        if (user.run != nullptr)
            user.run(dialog, user.userData);
    }
    // Looked up again after each step that runs the user or the procedure, since the window and
    // its record can be gone by then.
    record = FindDialog(dialog);
    if (record != nullptr && !record->ended)
        SendMessage(dialog, kWmClose, 0, 0);
    record = FindDialog(dialog);
    // Read before the window is destroyed, because the record goes with it.
    intptr_t result = record != nullptr && record->ended ? record->result : static_cast<intptr_t>(kDialogCancel);
    DestroyWindow(dialog, nullptr);
    // Does nothing if the destroy message has erased the record already; otherwise it keeps a
    // stale entry from staying behind.
    Dialogs().erase(dialog);
    return result;
}

// Only marks the dialog and stores the result, so a procedure can go on using its controls
// afterwards. A second call replaces the result. DialogBoxParam does the destroying; a dialog made
// with CreateDialogParam alone stays until its creator destroys it.
bool EndDialog(WindowHandle dialog, intptr_t result)
{
    DialogState* record = FindDialog(dialog);
    if (record == nullptr)
        return false;
    record->ended = true;
    record->result = result;
    return true;
}

bool IsDialog(WindowHandle dialog)
{
    return FindDialog(dialog) != nullptr;
}

int32_t GetDialogTemplateId(WindowHandle dialog)
{
    DialogState* record = FindDialog(dialog);
    return record != nullptr ? record->templateId : 0;
}

// Takes messages for the dialog and its direct pages. True means the message was dealt with, so
// the caller must not dispatch it again. The two keys become Cancel and OK commands to the dialog
// itself, even when a page had the message.
bool IsDialogMessage(WindowHandle dialog, const Message& message)
{
    DialogState* record = FindDialog(dialog);
    if (record == nullptr)
        return false;
    bool ours = message.window == dialog;
    for (WindowHandle page : record->pages)
        ours = ours || message.window == page;
    if (!ours)
        return false;
    if (message.message == kWmKeyDown && message.wParam == 0x1B)
        SendCommand(dialog, kDialogCancel, kBnClicked);
    else if (message.message == kWmKeyDown && message.wParam == kVkReturn)
        SendCommand(dialog, kDialogOk, kBnClicked);
    else
        DispatchMessage(message);
    return true;
}

// Searches the dialog's own controls, then its pages in order, and their pages in turn. The answer
// is the dialog that holds the control, which is the handle the item calls need. A destroyed page
// is passed over, as FindDialog rejects it.
WindowHandle FindDialogWithControl(WindowHandle dialog, int32_t id)
{
    DialogState* record = FindDialog(dialog);
    if (record == nullptr)
        return nullptr;
    if (FindControl(dialog, id) != nullptr)
        return dialog;
    for (WindowHandle page : record->pages)
        if (WindowHandle found = FindDialogWithControl(page, id))
            return found;
    return nullptr;
}

// Answers whether the window was disabled before, not whether the call worked: enabling an enabled
// dialog gives false, and so does a window that is no dialog.
bool EnableWindow(WindowHandle window, bool enable)
{
    DialogState* record = FindDialog(window);
    if (record == nullptr)
        return false;
    bool wasDisabled = !record->enabled;
    record->enabled = enable;
    return wasDisabled;
}

bool IsWindowEnabled(WindowHandle window)
{
    DialogState* record = FindDialog(window);
    // Other windows have no flag here and count as enabled while they exist.
    return record == nullptr ? IsWindow(window) : record->enabled;
}

bool HasDlgItem(WindowHandle dialog, int32_t id)
{
    return FindControl(dialog, id) != nullptr;
}

bool SetDlgItemText(WindowHandle dialog, int32_t id, const char* text)
{
    ControlRecord* control = FindControl(dialog, id);
    if (control == nullptr)
        return false;
    control->text = text != nullptr ? text : "";
    return true;
}

std::string GetDlgItemText(WindowHandle dialog, int32_t id)
{
    // A missing control and one with empty text read alike here; HasDlgItem tells them apart.
    ControlRecord* control = FindControl(dialog, id);
    return control != nullptr ? control->text : std::string();
}

bool ShowDlgItem(WindowHandle dialog, int32_t id, bool show)
{
    ControlRecord* control = FindControl(dialog, id);
    if (control == nullptr)
        return false;
    control->visible = show;
    return true;
}

bool IsDlgItemVisible(WindowHandle dialog, int32_t id)
{
    ControlRecord* control = FindControl(dialog, id);
    return control != nullptr && control->visible;
}

bool EnableDlgItem(WindowHandle dialog, int32_t id, bool enable)
{
    ControlRecord* control = FindControl(dialog, id);
    if (control == nullptr)
        return false;
    control->enabled = enable;
    return true;
}

bool IsDlgItemEnabled(WindowHandle dialog, int32_t id)
{
    ControlRecord* control = FindControl(dialog, id);
    return control != nullptr && control->enabled;
}

bool GetDlgItemRect(WindowHandle dialog, int32_t id, Rect& out)
{
    ControlRecord* control = FindControl(dialog, id);
    if (control == nullptr)
        return false;
    out = control->rect;
    return true;
}

bool SetDlgItemRect(WindowHandle dialog, int32_t id, const Rect& rect)
{
    ControlRecord* control = FindControl(dialog, id);
    if (control == nullptr)
        return false;
    control->rect = rect;
    return true;
}

// Changes the mark without sending a command; ClickDlgButton is the call that does both.
bool CheckDlgButton(WindowHandle dialog, int32_t id, bool checked)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlCheckBox);
    if (control == nullptr)
        return false;
    control->checked = checked;
    return true;
}

bool IsDlgButtonChecked(WindowHandle dialog, int32_t id)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlCheckBox);
    return control != nullptr && control->checked;
}

bool SetDlgItemBitmap(WindowHandle dialog, int32_t id, int32_t width, int32_t height)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlBitmap);
    if (control == nullptr)
        return false;
    control->bitmapWidth = width;
    control->bitmapHeight = height;
    return true;
}

bool GetDlgItemBitmap(WindowHandle dialog, int32_t id, int32_t& width, int32_t& height)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlBitmap);
    if (control == nullptr)
        return false;
    width = control->bitmapWidth;
    height = control->bitmapHeight;
    return true;
}

bool ComboResetContent(WindowHandle dialog, int32_t id)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlComboBox);
    if (control == nullptr)
        return false;
    control->rows.clear();
    // The selection is an index into the rows, so it has to go with them.
    control->selection = -1;
    return true;
}

int32_t ComboAddString(WindowHandle dialog, int32_t id, const char* text)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlComboBox);
    if (control == nullptr)
        return -1;
    control->rows.push_back(text != nullptr ? text : "");
    // The new row's index, 0 for the first. The selection isn't touched, so a freshly filled box
    // has none until one is set.
    return static_cast<int32_t>(control->rows.size()) - 1;
}

int32_t ComboGetCount(WindowHandle dialog, int32_t id)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlComboBox);
    return control != nullptr ? static_cast<int32_t>(control->rows.size()) : -1;
}

std::string ComboGetText(WindowHandle dialog, int32_t id, int32_t row)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlComboBox);
    if (control == nullptr || row < 0 || row >= static_cast<int32_t>(control->rows.size()))
        return std::string();
    return control->rows[static_cast<size_t>(row)];
}

bool ComboSetSelection(WindowHandle dialog, int32_t id, int32_t row)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlComboBox);
    if (control == nullptr)
        return false;
    bool valid = row >= 0 && row < static_cast<int32_t>(control->rows.size());
    // A row out of range clears the selection and answers false: with three rows, 2 is taken and 3
    // leaves -1.
    control->selection = valid ? row : -1;
    return valid;
}

int32_t ComboGetSelection(WindowHandle dialog, int32_t id)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlComboBox);
    return control != nullptr ? control->selection : -1;
}

bool ListViewSetStyle(WindowHandle dialog, int32_t id, uint32_t extendedStyle)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlListView);
    if (control == nullptr)
        return false;
    control->extendedStyle = extendedStyle;
    return true;
}

bool ListViewAddColumn(WindowHandle dialog, int32_t id, const char* title, int32_t width)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlListView);
    if (control == nullptr)
        return false;
    control->columns.emplace_back(title != nullptr ? title : "", width);
    // Widens the rows already there with empty cells, so each keeps one string per column.
    for (std::vector<std::string>& row : control->cells)
        row.resize(control->columns.size());
    return true;
}

int32_t ListViewGetColumnCount(WindowHandle dialog, int32_t id)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlListView);
    return control != nullptr ? static_cast<int32_t>(control->columns.size()) : 0;
}

int32_t ListViewGetColumnWidth(WindowHandle dialog, int32_t id, int32_t column)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlListView);
    if (control == nullptr || column < 0 || column >= static_cast<int32_t>(control->columns.size()))
        return 0;
    return control->columns[static_cast<size_t>(column)].second;
}

bool ListViewSetItemCount(WindowHandle dialog, int32_t id, int32_t count)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlListView);
    if (control == nullptr || count < 0)
        return false;
    // Replaces the rows rather than resizing them: all former texts are lost, even when the count
    // is unchanged.
    control->cells.assign(static_cast<size_t>(count), std::vector<std::string>(control->columns.size()));
    return true;
}

int32_t ListViewGetItemCount(WindowHandle dialog, int32_t id)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlListView);
    return control != nullptr ? static_cast<int32_t>(control->cells.size()) : 0;
}

bool ListViewSetItemText(WindowHandle dialog, int32_t id, int32_t row, int32_t column, const char* text)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlListView);
    if (control == nullptr || row < 0 || row >= static_cast<int32_t>(control->cells.size()) || column < 0 ||
        column >= static_cast<int32_t>(control->columns.size()))
        return false;
    control->cells[static_cast<size_t>(row)][static_cast<size_t>(column)] = text != nullptr ? text : "";
    return true;
}

std::string ListViewGetItemText(WindowHandle dialog, int32_t id, int32_t row, int32_t column)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlListView);
    if (control == nullptr || row < 0 || row >= static_cast<int32_t>(control->cells.size()) || column < 0 ||
        column >= static_cast<int32_t>(control->columns.size()))
        return std::string();
    return control->cells[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

int32_t TabInsertItem(WindowHandle dialog, int32_t id, int32_t index, const char* text)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlTab);
    if (control == nullptr || index < 0)
        return -1;
    // An index past the end appends: with three tabs, 10 becomes 3, and 3 is what is returned.
    size_t at = std::min(static_cast<size_t>(index), control->rows.size());
    control->rows.insert(control->rows.begin() + static_cast<std::ptrdiff_t>(at), text != nullptr ? text : "");
    // The first tab inserted becomes the selected one, with no notification sent.
    if (control->selection < 0)
        control->selection = 0;
    return static_cast<int32_t>(at);
}

int32_t TabGetCount(WindowHandle dialog, int32_t id)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlTab);
    return control != nullptr ? static_cast<int32_t>(control->rows.size()) : 0;
}

int32_t TabGetSelection(WindowHandle dialog, int32_t id)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlTab);
    return control != nullptr ? control->selection : -1;
}

// An index out of range leaves the selection as it was, unlike ComboSetSelection. Sends nothing;
// ChooseTab adds the notification.
bool TabSetSelection(WindowHandle dialog, int32_t id, int32_t index)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlTab);
    if (control == nullptr || index < 0 || index >= static_cast<int32_t>(control->rows.size()))
        return false;
    control->selection = index;
    return true;
}

bool ClickDlgButton(WindowHandle dialog, int32_t id)
{
    ControlRecord* control = FindControl(dialog, id);
    if (control == nullptr || !IsButtonKind(control->kind) || !control->enabled || !control->visible)
        return false;
    // Toggled before the command goes out, so the procedure reads the new state. The control isn't
    // used after SendCommand, as the procedure can have destroyed the dialog.
    if (control->kind == kControlCheckBox)
        control->checked = !control->checked;
    SendCommand(dialog, id, kBnClicked);
    return true;
}

bool ChooseComboRow(WindowHandle dialog, int32_t id, int32_t row)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlComboBox);
    // The enabled test comes before the selection, so a disabled box keeps the one it has. A
    // refused row sends no command.
    if (control == nullptr || !control->enabled || !ComboSetSelection(dialog, id, row))
        return false;
    SendCommand(dialog, id, kCbnSelChange);
    return true;
}

bool DoubleClickListItem(WindowHandle dialog, int32_t id, int32_t row, int32_t column)
{
    ControlRecord* control = FindControlOfKind(dialog, id, kControlListView);
    if (control == nullptr || !control->enabled)
        return false;
    // Lives on the stack: the pointer the procedure gets through lParam holds only while
    // SendMessage runs. Row and column are passed on as given, without a check against the list's
    // size.
    ItemActivate activate;
    activate.header.from = dialog;
    activate.header.id = static_cast<uintptr_t>(id);
    activate.header.code = kNmDblClk;
    activate.item = row;
    activate.subItem = column;
    SendMessage(dialog, kWmNotify, static_cast<uintptr_t>(id), reinterpret_cast<intptr_t>(&activate));
    return true;
}

bool ChooseTab(WindowHandle dialog, int32_t id, int32_t index)
{
    // The new index is in place before the notification, so the procedure can ask TabGetSelection
    // which tab was chosen. Choosing the selected tab again still notifies.
    if (!TabSetSelection(dialog, id, index))
        return false;
    NotifyHeader header;
    header.from = dialog;
    header.id = static_cast<uintptr_t>(id);
    header.code = kTcnSelChange;
    SendMessage(dialog, kWmNotify, static_cast<uintptr_t>(id), reinterpret_cast<intptr_t>(&header));
    return true;
}

// Keeps the pointer, not a copy, so the user must stay alive until it is replaced. Null brings
// back the built-in one.
void SetDialogUser(const DialogUser* user)
{
    g_DialogUser = user;
}

void WaitForDialogInput(uint32_t milliseconds)
{
    const DialogUser& user = CurrentUser();
    // An idle function replaces the pause entirely, and the milliseconds are not passed to it.
    if (user.idle != nullptr)
    {
        user.idle(user.userData);
        return;
    }
    // Splits the wait so that the nanoseconds stay below one second, as nanosleep requires: 1500
    // ms gives 1 s and 500000000 ns.
    timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}
} // namespace win32
