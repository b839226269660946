#include "Runtime/Core/Utilities/SystemLibrary.h"

#include "Runtime/Core/Log/LogMessage.h"

SystemLibrary::SystemLibrary(const char* file, const char* label) : m_Label(label)
{
    m_Handle = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
    if (m_Handle == nullptr)
    {
        const char* reason = dlerror();
        ORVEX_ERROR("Unable to load %s: %s", m_Label, reason != nullptr ? reason : "not found");
    }
}

bool SystemLibrary::Finish()
{
    if (m_Handle == nullptr)
        return false;
    if (m_Missing == nullptr)
        return true;
    ORVEX_ERROR("Unable to load %s: no %s", m_Label, m_Missing);
    dlclose(m_Handle);
    m_Handle = nullptr;
    return false;
}
