#pragma once

// The abstract base of named assets: an EditorExtension with a name, empty
// after construction. The name's memory belongs to the object's label.
//
// Threading: as the object; names are changed on the main thread.

#include "Runtime/Core/Utilities/SharedConstString.h"
#include "Runtime/ObjectModel/EditorExtension.h"

class NamedObject : public EditorExtension
{
    DECLARE_OBJECT_SERIALIZE()

public:
    NamedObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    ORVEX_DECLARE_CLASS(NamedObject, EditorExtension)

    const char* GetName() const override { return m_Name.c_str(); }
    // Copies a text that differs from the current name; an equal text (null
    // counts as empty) changes nothing.
    void SetName(const char* name) override;

private:
    SharedConstString m_Name;
};
