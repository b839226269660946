/*
 * Walks the hierarchy with the remapper used purely as a visitor: each object popped from the
 * stack reports its references to the callback, which pushes the linked targets not met before.
 * The id set is both the result and the visited mark, so a cycle such as component to game object
 * and back ends by itself.
 */
#include "Runtime/ObjectModel/HierarchyCollector.h"

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Transfer/ObjectReferenceRemapper.h"

namespace
{
class HierarchyLinkCollector : public ObjectReferenceRemapCallback
{
public:
    HierarchyLinkCollector(std::set<int32_t>& seen, dynamic_array<Object*>& pending) : m_Seen(seen), m_Pending(pending)
    {
    }

    void Add(Object& object)
    {
        // Marked on push rather than on pop, so an object reached through two links is stacked
        // once.
        if (m_Seen.insert(object.GetInstanceID()).second)
            m_Pending.push_back(&object);
    }

    int32_t Remap(int32_t instanceID, TransferMetaFlags meta) override
    {
        if ((meta & kMetaHierarchyLink) != 0 && instanceID != 0)
        {
            if (Object* target = FindObjectInInstanceIDMap(instanceID))
                Add(*target);
        }
        return instanceID;
    }

private:
    std::set<int32_t>& m_Seen;
    dynamic_array<Object*>& m_Pending;
};
} // namespace

void CollectHierarchyObjects(Object& root, std::set<int32_t>& out)
{
    dynamic_array<Object*> pending(kMemTempAlloc);
    HierarchyLinkCollector collector(out, pending);
    ObjectReferenceRemapper remapper(0, false);
    remapper.SetCallback(&collector);
    collector.Add(root);
    while (!pending.empty())
    {
        Object* object = pending.back();
        pending.pop_back();
        object->TransferRemapPPtrs(remapper);
    }
}
