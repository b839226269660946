#include "Platform/Windows/WinErrors.h"

#include <cstdio>

namespace
{
thread_local int32_t t_LastError = 0;
thread_local char t_ErrorText[128];

struct ErrorText
{
    int32_t code;
    const char* text;
};

const ErrorText kErrorTexts[] = {
    {0, "The operation completed successfully."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {87, "The parameter is incorrect."},
    {1410, "Class already exists."},
    {1411, "Class does not exist."},
};
} // namespace

void SetLastWinError(int32_t code)
{
    t_LastError = code;
}

int32_t GetLastWinError()
{
    return t_LastError;
}

const char* WinErrorToString(int32_t code)
{
    const char* text = "Unknown error";
    for (const ErrorText& entry : kErrorTexts)
    {
        if (entry.code == code)
            text = entry.text;
    }
    std::snprintf(t_ErrorText, sizeof(t_ErrorText), "%s (%d)", text, static_cast<int>(code));
    return t_ErrorText;
}
