#pragma once

// The per-class table by which objects are sorted: for each runtime type
// index a load group (16 = unset: the persistent object store derives one)
// and a default execution order (0). A class sets values for itself only,
// from its class initialiser. The execution order of a script behaviour is
// its script's; the scripting runtime answers that through a hook.
//
// The object model's start-up creates the table once the classes are
// numbered (before their initialisers run) and its shut-down destroys it; a
// Set before Create (a test registry) makes the table on demand.
//
// Threading: set on the main thread during start-up, read on the main
// thread; not locked.

#include <cstdint>

struct RuntimeTypeRecord;

constexpr int32_t kNoActivationClassOverride = 16;

// Answers the execution order of the script of the object with the id;
// false when the object is not a script behaviour with a script.
typedef bool (*ScriptExecutionOrderHook)(int32_t instanceID, int32_t& order);

class ClassOrderTable
{
public:
    // Sized to `typeCount` runtime classes, every entry {16, 0}.
    void Create(uint32_t typeCount);
    // Forgets every entry and the hook.
    void Destroy();

    void Set(const RuntimeTypeRecord& type, int32_t group, int32_t order);
    int32_t GetGroup(const RuntimeTypeRecord& type) const;
    // The order of the live or loadable object with the id: its script's
    // order for a script behaviour, else its class's; 0 when it resolves to
    // nothing.
    int32_t GetOrderOf(int32_t instanceID) const;
    // As GetOrderOf, with the entry of `type` for an object that is not a
    // script behaviour; the object is not looked up.
    int32_t GetOrderOfTyped(int32_t instanceID, const RuntimeTypeRecord& type) const;
    void SetScriptExecutionOrderHook(ScriptExecutionOrderHook hook) { m_ScriptOrder = hook; }

private:
    struct Entry
    {
        int32_t group;
        int32_t order;
    };
    const Entry* Find(uint32_t runtimeTypeIndex) const;

    Entry* m_Entries = nullptr;
    uint32_t m_Count = 0;
    ScriptExecutionOrderHook m_ScriptOrder = nullptr;
};

ClassOrderTable& GetClassOrderTable();

// Whether the object with the first id runs before the one with the second:
// its order is strictly less (the comparison of a stable sort).
bool CompareExecutionOrder(int32_t lhsInstanceID, int32_t rhsInstanceID);
