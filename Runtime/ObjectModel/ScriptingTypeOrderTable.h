#pragma once

// The per-class table the scripting runtime keeps for activation: for each
// runtime type index an activation-class override (16 = none) and a default
// execution order. A class registers values for itself only. The execution
// order of a script behaviour is its script's; the scripting module answers
// that through a hook.
//
// Threading: registered on the main thread during start-up, read on the main
// thread.

#include <cstdint>

struct RuntimeTypeRecord;

constexpr int32_t kNoActivationClassOverride = 16;

// Answers the execution order of the script of the object with the id;
// false when the object is not a script behaviour with a script.
typedef bool (*ScriptExecutionOrderHook)(int32_t instanceID, int32_t& order);

class ScriptingTypeOrderTable
{
public:
    void Register(const RuntimeTypeRecord& type, int32_t activationClass, int32_t executionOrder);
    int32_t GetActivationClassOverride(const RuntimeTypeRecord& type) const;
    int32_t GetExecutionOrder(int32_t instanceID, const RuntimeTypeRecord& type) const;
    void SetScriptExecutionOrderHook(ScriptExecutionOrderHook hook) { m_ScriptOrder = hook; }
    // Forgets every registration.
    void Clear();

private:
    struct Entry
    {
        int32_t activationClass;
        int32_t executionOrder;
    };
    enum
    {
        kMaxTypes = 4096,
    };
    Entry* Find(uint32_t runtimeTypeIndex) const;

    Entry* m_Entries = nullptr;
    ScriptExecutionOrderHook m_ScriptOrder = nullptr;
};

ScriptingTypeOrderTable& GetScriptingTypeOrderTable();
