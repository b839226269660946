#pragma once

// The stream kind that visits every object reference of an object and hands
// it, with the meta flags in force at the reference, to a callback; with
// write-back on, the callback's answer replaces the reference. Object cloning
// maps each source to its copy this way; the hierarchy collector and the
// unused-asset walk only look (write-back off).
//
// The meta flags in force are a stack: each non-basic field pushes its own
// flags OR-ed with the enclosing ones around its visit, so the callback sees
// for example 0x41 on a component's "m_GameObject". Basic values, arrays of
// basic values and raw byte blocks are not visited at all.
//
// Threading: one remapper, one thread; the callback runs on that thread.
//
// The stack is inline (256 levels); deeper pushes keep the deepest recorded
// flags and unwind correctly.

#include <cstdint>

#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

struct ObjectReferenceRemapCallback
{
    // The instance id that replaces `instanceID` (0 for none) when the
    // remapper writes back; `meta` holds the flags in force at the reference.
    virtual int32_t Remap(int32_t instanceID, TransferMetaFlags meta) = 0;

protected:
    ~ObjectReferenceRemapCallback() = default;
};

class ObjectReferenceRemapper : public TransferBase
{
public:
    ObjectReferenceRemapper(TransferFlags flags, bool writeBack);

    void SetCallback(ObjectReferenceRemapCallback* callback) { m_Callback = callback; }
    ObjectReferenceRemapCallback* GetCallback() const { return m_Callback; }
    // True when references take the callback's answer; a reference kept as a
    // resolved object then resolves the new id.
    bool IsWritingBack() const { return m_WriteBack; }

    static constexpr bool IsRemapping() { return true; }

    void PushMetaFlag(TransferMetaFlags flags);
    void PopMetaFlag();
    TransferMetaFlags GetCurrentMetaFlags() const { return m_CurrentMetaFlags; }

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags meta = kNoTransferFlags)
    {
        if constexpr (!SerializeTraits<T>::kIsBasicType)
        {
            PushMetaFlag(meta);
            SerializeTraits<T>::Transfer(data, *this);
            PopMetaFlag();
        }
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags meta)
    {
        Transfer(data, name, meta);
    }

    template<class T>
    void TransferBasicData(T&)
    {
    }

    template<class C>
    void TransferSTLStyleArray(C& container, TransferMetaFlags meta)
    {
        typedef SerializeTraits<C> Traits;
        typedef typename Traits::value_type Element;
        if constexpr (!SerializeTraits<Element>::kIsBasicType)
        {
            PushMetaFlag(meta);
            const uint32_t count = Traits::Size(container);
            Element* elements = Traits::Data(container);
            for (uint32_t i = 0; i < count; ++i)
                Transfer(elements[i], "data");
            PopMetaFlag();
        }
    }

    void TransferObjectReference(int32_t& instanceID)
    {
        if (m_Callback == nullptr)
            return;
        const int32_t remapped = m_Callback->Remap(instanceID, m_CurrentMetaFlags);
        if (m_WriteBack)
            instanceID = remapped;
    }

    void TransferTypelessDataSize(uint32_t&, const char*, TransferMetaFlags) {}
    void TransferTypelessDataBytes(uint32_t, void*) {}

    template<class T>
    void TransferRoot(T& object, const char*)
    {
        object.Transfer(*this);
    }

    void Align() {}

private:
    // Deeper nesting than this keeps the flags of the deepest recorded level.
    static constexpr int kMaxMetaFlagDepth = 256;

    ObjectReferenceRemapCallback* m_Callback;
    bool m_WriteBack;
    TransferMetaFlags m_CurrentMetaFlags;
    int m_Depth;
    // Levels pushed beyond kMaxMetaFlagDepth, popped before the stack.
    int m_OverflowDepth;
    TransferMetaFlags m_MetaFlagStack[kMaxMetaFlagDepth];
};
