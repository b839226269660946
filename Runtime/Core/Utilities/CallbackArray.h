#pragma once

// A fixed list of up to kMaxCallback callbacks for one engine event. Modules
// register their reactions, the code that raises the event calls them in
// registration order. An entry is either a plain function taking the event's
// arguments or a function that gets its user data first. Lists live in static
// storage and are constant-initialized, so they are usable from any static
// initializer.
//
// Threading: no lock. Register, unregister and invoke from the thread that
// owns the event (the main thread for most lists).

#include <cstdint>

enum
{
    kMaxCallback = 64,
};

// Logs the failed registration of a 65th entry (out of line: keeps the log
// header out of this one).
void ReportCallbackArrayFull();

template<class... Args>
class CallbackArray
{
public:
    typedef void (*Function)(Args...);
    typedef void (*FunctionWithUserData)(const void* userData, Args...);

    constexpr CallbackArray() = default;

    // Appends {function, userData, flag clear} when function is not null,
    // otherwise {functionWithUserData, userData, flag set}.
    void Register(Function function, FunctionWithUserData functionWithUserData = nullptr,
                  const void* userData = nullptr)
    {
        if (m_Count >= kMaxCallback)
        {
            ReportCallbackArrayFull();
            return;
        }
        Entry& entry = m_Entries[m_Count];
        if (function != nullptr)
        {
            entry.function = reinterpret_cast<GenericFunction>(function);
            entry.hasUserData = false;
        }
        else
        {
            entry.function = reinterpret_cast<GenericFunction>(functionWithUserData);
            entry.hasUserData = true;
        }
        entry.userData = userData;
        ++m_Count;
    }

    // Removes the first entry whose function and user data both match.
    void Unregister(Function function, const void* userData = nullptr)
    {
        UnregisterGeneric(reinterpret_cast<GenericFunction>(function), userData);
    }
    void Unregister(FunctionWithUserData function, const void* userData)
    {
        UnregisterGeneric(reinterpret_cast<GenericFunction>(function), userData);
    }

    bool IsRegistered(Function function, const void* userData = nullptr) const
    {
        return Find(reinterpret_cast<GenericFunction>(function), userData) >= 0;
    }
    bool IsRegistered(FunctionWithUserData function, const void* userData) const
    {
        return Find(reinterpret_cast<GenericFunction>(function), userData) >= 0;
    }

    // Calls every entry from first to last; the count is read before each
    // call, so callbacks may register or unregister while the list runs.
    void Invoke(Args... args)
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry& entry = m_Entries[i];
            if (entry.hasUserData)
                reinterpret_cast<FunctionWithUserData>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<Function>(entry.function)(args...);
        }
    }

    uint32_t GetCount() const { return m_Count; }

private:
    typedef void (*GenericFunction)();

    struct Entry
    {
        GenericFunction function = nullptr;
        const void* userData = nullptr;
        bool hasUserData = false;
    };

    int32_t Find(GenericFunction function, const void* userData) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            if (m_Entries[i].function == function && m_Entries[i].userData == userData)
                return static_cast<int32_t>(i);
        return -1;
    }

    void UnregisterGeneric(GenericFunction function, const void* userData)
    {
        int32_t index = Find(function, userData);
        if (index < 0)
            return;
        for (uint32_t i = static_cast<uint32_t>(index) + 1; i < m_Count; ++i)
            m_Entries[i - 1] = m_Entries[i];
        --m_Count;
        m_Entries[m_Count] = Entry();
    }

    Entry m_Entries[kMaxCallback] = {};
    uint32_t m_Count = 0;
};
