#include "Platform/Windows/BatchModeWindow.h"

#include <new>

#include "Kits/Win32/Win32System.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/SingleInstance.h"
#include "Platform/Windows/WinErrors.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"

namespace
{
const char kBatchModeWindowClass[] = "Orvex.BatchModeWindow";
const int32_t kRecordIndex = 0;

uint16_t g_ClassAtom = 0;
int32_t g_ClassCount = 0;

CoreString LastErrorText(int32_t error)
{
    SetLastWinError(error);
    return WinErrorToString(error);
}
} // namespace

bool IsShellVersion5OrLater()
{
    int32_t error = 0;
    void* shell = win32::LoadLibrary("shell32.dll", &error);
    if (shell == nullptr)
    {
        PrintfConsole("Failed to load \"shell32.dll\": %s", LastErrorText(error).c_str());
        return false;
    }
    bool supported = false;
    auto getVersion =
        reinterpret_cast<win32::DllGetVersionFunction>(win32::GetProcAddress(shell, "DllGetVersion", &error));
    if (getVersion == nullptr)
    {
        PrintfConsole("\"shell32.dll\" does not export \"DllGetVersion\" function: %s", LastErrorText(error).c_str());
    }
    else
    {
        win32::DllVersionInfo version;
        int32_t result = getVersion(&version);
        if (result < 0)
            PrintfConsole("Failed to get \"shell32.dll\" version: 0x%.8x.", static_cast<unsigned>(result));
        else
            supported = version.majorVersion > 4;
    }
    win32::FreeLibrary(shell);
    return supported;
}

bool RegisterBatchModeWindowClass()
{
    if (g_ClassCount == 0)
    {
        if (!IsShellVersion5OrLater())
        {
            PrintfConsole("Unsupported platform.");
            return false;
        }
        win32::WindowClassDesc desc;
        desc.name = kBatchModeWindowClass;
        desc.procedure = &BatchModeWindowProc;
        desc.instance = GetInstanceHandle();
        desc.windowExtraBytes = sizeof(BatchModeWindow*);
        int32_t error = 0;
        g_ClassAtom = win32::RegisterClass(desc, &error);
        if (g_ClassAtom == 0)
        {
            PrintfConsole("Failed to register batch mode window class: %s", LastErrorText(error).c_str());
            return false;
        }
    }
    ++g_ClassCount;
    return true;
}

void UnregisterBatchModeWindowClass()
{
    if (g_ClassCount <= 0 || --g_ClassCount != 0)
        return;
    int32_t error = 0;
    if (!win32::UnregisterClassAtom(g_ClassAtom, GetInstanceHandle(), &error))
        PrintfConsole("Failed to unregister batch mode window class: %s\n", LastErrorText(error).c_str());
    g_ClassAtom = 0;
}

BatchModeWindow* CreateBatchModeWindow(const char16_t* title)
{
    if (!RegisterBatchModeWindowClass())
    {
        PrintfConsole("Failed to create batch mode window.");
        return nullptr;
    }
    BatchModeWindow* record = ORVEX_NEW(BatchModeWindow, kMemUtility);
    if (record == nullptr)
    {
        PrintfConsole("Failed to create batch mode window: Out of memory.");
        UnregisterBatchModeWindowClass();
        return nullptr;
    }
    win32::CreateWindowDesc desc;
    desc.classAtom = g_ClassAtom;
    desc.title = title;
    desc.instance = GetInstanceHandle();
    desc.createParams = record;
    int32_t error = 0;
    if (win32::CreateWindowEx(desc, &error) == nullptr)
    {
        PrintfConsole("Failed to create batch mode window: %s", LastErrorText(error).c_str());
        ORVEX_DELETE(record, kMemUtility);
        UnregisterBatchModeWindowClass();
        return nullptr;
    }
    return record;
}

BatchModeWindow* GetBatchModeWindow(win32::WindowHandle window)
{
    int32_t error = 0;
    intptr_t stored = win32::GetWindowLongPtr(window, kRecordIndex, &error);
    SetLastWinError(error);
    if (stored == 0 && error != 0)
    {
        PlayerCleanup(true);
        FatalErrorExit("Invalid batch mode window handle.");
    }
    return reinterpret_cast<BatchModeWindow*>(stored);
}

intptr_t BatchModeWindowProc(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // A second copy started with "-single-instance" asks this one, in batch
    // mode as in a window.
    if (const uint32_t identity = GetSingleInstance().HandleIdentityMessage(window, message, wParam, lParam))
        return identity;
    switch (message)
    {
    case win32::kWmCreate:
    {
        const win32::CreateStruct* create = reinterpret_cast<const win32::CreateStruct*>(lParam);
        BatchModeWindow* record = static_cast<BatchModeWindow*>(create->createParams);
        record->m_Window = window;
        int32_t error = 0;
        intptr_t previous = win32::SetWindowLongPtr(window, kRecordIndex, reinterpret_cast<intptr_t>(record), &error);
        if (previous == 0 && error != 0)
        {
            PrintfConsole("Failed to initialize batch mode window: %s", LastErrorText(error).c_str());
            return -1;
        }
        return 0;
    }
    case win32::kWmClose:
        if (BatchModeWindow* record = GetBatchModeWindow(window))
            record->Close();
        return 0;
    case win32::kWmDestroy:
    {
        BatchModeWindow* record = GetBatchModeWindow(window);
        win32::PostQuitMessage(0);
        if (record != nullptr)
            record->m_Window = nullptr;
        win32::SetWindowLongPtr(window, kRecordIndex, 0, nullptr);
        return 0;
    }
    default:
        return win32::DefWindowProc(window, message, wParam, lParam);
    }
}

void BatchModeWindow::Close()
{
    if (!PlayerCleanup(false))
        return;
    int32_t error = 0;
    if (m_Window != nullptr && !win32::DestroyWindow(m_Window, &error))
        PrintfConsole("Failed to destroy batch mode window: %s\n", LastErrorText(error).c_str());
}

void BatchModeWindow::Destroy()
{
    int32_t error = 0;
    if (m_Window != nullptr && !win32::DestroyWindow(m_Window, &error))
        PrintfConsole("Failed to destroy batch mode window: %s\n", LastErrorText(error).c_str());
    BatchModeWindow* self = this;
    ORVEX_DELETE(self, kMemUtility);
    UnregisterBatchModeWindowClass();
}
