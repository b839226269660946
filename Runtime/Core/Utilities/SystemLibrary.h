#pragma once

// A system library opened when a feature first needs it rather than linked
// into the program, so that its dependencies cost nothing at start-up for
// games that never use the feature. The library is opened in local scope
// with lazy binding; each Bind looks one entry up into the caller's table
// (bind into a copy and keep it only when Finish answers true); Finish says
// whether the library and every entry were found. On any failure it logs
// "Unable to load <label>: <reason>" once (the loader's reason, or "no
// <entry>") and closes the library. A library that opened stays open for
// the rest of the process: handles it made may outlive any user.

#include <dlfcn.h>

class SystemLibrary
{
public:
    SystemLibrary(const char* file, const char* label);
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // Sets `entry` to the library's `name`; leaves it as it is when the
    // library is missing or lacks it (the first such name is reported).
    template <typename Function>
    void Bind(const char* name, Function& entry)
    {
        if (m_Handle == nullptr || m_Missing != nullptr)
            return;
        if (void* address = dlsym(m_Handle, name))
            entry = reinterpret_cast<Function>(address);
        else
            m_Missing = name;
    }

    bool Finish();

private:
    void* m_Handle = nullptr;
    const char* m_Label;
    const char* m_Missing = nullptr;
};
