#pragma once

// The generic property binding cache: resolves the generic bindings of
// animation curves (a target path, a class, a property path hash and, for
// script components, a script) into bound curves on live objects, so that
// evaluated values can be written into components' properties.
//
// Per component class (and per script class) the cache builds once a
// property table: every animatable field of the class (floats, bools and
// flag bytes; in script classes also references to engine objects), keyed
// by the CRC-32 of the field's path ("m_Color.r") and sorted, so that each
// binding costs one component query and one binary search. Properties that
// a class binds itself (blend-shape weights, renderer materials, the
// behaviour's enabled flag, lights, ...) go through the custom binders the
// classes register, one per custom type (1..30).
//
// A bound curve keeps its target and the field's offset, never a raw field
// address: every access takes the base from the target again (for script
// fields, from the behaviour's managed instance) and checks the offset
// against the object's size before it reads or writes.
//
// Threading: main thread only (binding happens when Animators and Animation
// components rebuild their bindings; the writers run in their post-update).
// Ownership: the cache owns its tables (label Animation); native tables live
// until the cache is cleared at shut-down, script tables are dropped at every
// script reload and built again on the next binding. Custom binders belong to
// their classes, which unregister them before freeing them.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

class AnimationBinding;
class GameObject;
class MonoBehaviour;
class Object;
struct RuntimeTypeRecord;

// The kinds of a bound curve (and of a property table entry).
enum GenericBoundCurveKind : int32_t
{
    kGenericBoundNone = 0,
    kGenericBoundFloat = 5,
    // A bool, or a byte flag: true when |value| > 0.001.
    kGenericBoundBool = 6,
    // The target game object's own active flag.
    kGenericBoundGameObjectActive = 7,
    // A script field holding a reference to an engine object.
    kGenericBoundObjectReference = 9,
};

// Offsets of script fields are inside the behaviour's managed field data and
// carry this bit (as the type tree marks them).
constexpr uint32_t kBoundScriptFieldBit = 0x80000000u;

// The custom type of a human curve of the Animator (muscles, goals, root and
// motion curves): its attribute is the curve's index.
constexpr uint8_t kHumanCurveCustomType = 8;
constexpr int32_t kCustomBinderSlotCount = 31;

struct GenericBoundCurve
{
    // The component, or the game object for kind 7; null when unbound.
    Object* target = nullptr;
    // Byte offset of the field in the target (kinds 5, 6 and 9).
    uint32_t offset = 0;
    // A GenericBoundCurveKind, or for custom bindings the binding's custom type.
    int32_t bindingKind = kGenericBoundNone;
    // Custom bindings: the binder and the attribute it made.
    const AnimationBinding* customBinding = nullptr;
    uint32_t customAttribute = 0;
    // Kind 9: the class the field holds; objects of other classes are
    // never stored in it.
    const RuntimeTypeRecord* referencedClass = nullptr;
};

struct PropertyEntry
{
    uint32_t hash = 0;
    uint32_t offset = 0;
    int32_t bindingKind = kGenericBoundNone;
    // Object-reference entries: the class of the referenced objects.
    const RuntimeTypeRecord* referencedClass = nullptr;
};

// One allocation (label Animation, 16-byte aligned): the header and then
// `count` entries sorted by hash, ascending.
struct PropertyTable
{
    // The script class of a script table; 0 for a native class.
    uintptr_t key = 0;
    // The class (type record or script class).
    const void* owner = nullptr;
    int32_t count = 0;
    PropertyEntry* entries = nullptr;

    // The entry of `hash`, or null.
    const PropertyEntry* Find(uint32_t hash) const;
};

// The animatable fields of `object`'s type tree: its native fields, or with
// `scriptFields` only the fields of its script data (where references to
// engine classes other than Object and MonoBehaviour are animatable too).
// Never null.
PropertyTable* BuildPropertyTable(Object& object, bool scriptFields, uintptr_t key, const void* owner);
void FreePropertyTable(PropertyTable* table);

// A binding from texts: the CRC-32 of the path and of the attribute, then a
// human curve of the Animator (custom type 8, attribute = the curve index),
// else the first registered custom binder of the class or a base that accepts
// the attribute.
GenericBinding CreateGenericBinding(const char* path, int32_t classID, PPtr<Object> script, const char* attribute,
                                    bool isPPtrCurve);
bool IsHumanCurveBinding(const GenericBinding& binding);

class GenericBindingCache
{
public:
    struct CustomBinderEntry
    {
        const RuntimeTypeRecord* type = nullptr;
        int32_t customType = 0;
    };

    GenericBindingCache();
    ~GenericBindingCache();
    GenericBindingCache(const GenericBindingCache&) = delete;
    GenericBindingCache& operator=(const GenericBindingCache&) = delete;

    // Stores the binder in slot `customType`. A binder again is a no-op; a
    // custom type outside 1..30, or one already taken by another binder, is
    // refused with an error (naming both classes) and false.
    bool RegisterCustomBinder(const RuntimeTypeRecord& type, int32_t customType, AnimationBinding* binder);
    void UnregisterCustomBinder(const AnimationBinding* binder);
    void ClearCustomBinders();
    const AnimationBinding* GetCustomBinder(int32_t customType) const;
    const dynamic_array<CustomBinderEntry>& GetCustomBinders() const { return m_Binders; }
    // The first binder (registration order) of `type` or one of its bases
    // that accepts the attribute; its custom type and attribute, else false.
    bool FindCustomBinding(const RuntimeTypeRecord& type, const char* attribute, bool isPPtrCurve, int32_t& customType,
                           uint32_t& customAttribute) const;

    // Resolves `binding` on `gameObject` (the object its path names). The
    // value type ("float", "bool" or the referenced class), or null with the
    // output cleared. The Animator class answers "float" and leaves the
    // output as it was (the Animator binds its own parameters).
    const RuntimeTypeRecord* Bind(const GenericBinding& binding, GameObject& gameObject, GenericBoundCurve& bound);
    // Only custom and script bindings (null for the rest).
    const RuntimeTypeRecord* BindScriptOnly(const GenericBinding& binding, GameObject& gameObject,
                                            GenericBoundCurve& bound);

    // The native table of `component`'s class, built on first use.
    const PropertyTable* GetNativeTable(Object& component);
    // The script table of the behaviour's script class (null without one).
    const PropertyTable* GetScriptTable(MonoBehaviour& behaviour);
    // Run after every script reload: the script tables go.
    void ClearScriptTables();
    uint32_t GetScriptTableCount() const { return m_ScriptTables.size(); }
    // Every table and binder.
    void Clear();

private:
    const RuntimeTypeRecord* BindCustom(const GenericBinding& binding, GameObject& gameObject,
                                        GenericBoundCurve& bound);
    const RuntimeTypeRecord* BindScript(const GenericBinding& binding, GameObject& gameObject,
                                        GenericBoundCurve& bound);

    dynamic_array<CustomBinderEntry> m_Binders;
    AnimationBinding* m_CustomBinders[kCustomBinderSlotCount] = {};
    dynamic_array<PropertyTable*> m_NativeTables;
    dynamic_array<PropertyTable*> m_ScriptTables;
    uint32_t m_IsActiveHash = 0;
};

GenericBindingCache& GetGenericBindingCache();

// --- Bound value access ---
// Writes `value`: kind 5 stores the float, kind 6 a byte 1 or 0, each
// answering whether the stored value changed; kind 7 sets the game object
// (in)active and custom kinds go through their binder, both answering false.
// Nothing is written (false) when the target is gone or the field lies
// outside it.
bool SetBoundCurveFloatValue(const GenericBoundCurve& bound, float value);
float GetBoundCurveFloatValue(const GenericBoundCurve& bound);
// The instance id a reference curve's field holds (0 for none).
int32_t GetBoundObjectReference(const GenericBoundCurve& bound);
// Kind 9: the object of `instanceID` (loaded when needed) stored in the
// field, answering whether it changed; an object of a class the field cannot
// hold is not stored (false). Custom kinds through their binder (false).
bool SetBoundObjectReference(const GenericBoundCurve& bound, int32_t instanceID);
// The address of a bound field of `width` bytes, from the target's current
// base; null when the field does not lie inside the target.
void* GetBoundValueAddress(const GenericBoundCurve& bound, size_t width);
// Tells a target that animation changed its properties (its awake step with
// mode 16).
void NotifyAnimatedTarget(Object& target);
