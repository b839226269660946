#pragma once

// An asset holding a text or a block of bytes from the game's data (it may
// contain zero bytes); the base of MonoScript.
//
// Stored after the NamedObject fields: "m_Script" (the content) then
// "m_PathName", each padded to 4 bytes in the binary streams.
//
// SetScriptText keeps the text as given when the check is skipped or no
// MonoManager exists; otherwise the runtime must be able to make a string of
// it as UTF-8, and text it refuses keeps only its bytes below 127, in order.
//
// Threading: main thread; loaded on the loading thread.
//
// Persistent id 49.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class TextAsset : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    TextAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    ORVEX_DECLARE_CLASS(TextAsset, NamedObject)

    virtual void SetText(const CoreString& text) { SetScriptText(text, false); }
    // Always true.
    virtual bool SetScriptText(const CoreString& text, bool skipCheck);
    // Empty for a plain text asset; a script's class name.
    virtual const CoreString& GetScriptClassName() const;

    const CoreString& GetText() const { return m_Script; }
    const CoreString& GetPathName() const { return m_PathName; }
    void SetPathName(const CoreString& path) { m_PathName = path; }

private:
    CoreString m_PathName;
    CoreString m_Script;
};
