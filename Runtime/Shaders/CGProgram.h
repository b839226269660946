#pragma once

// An old shader-program asset (persistent id 109) that files may still hold.
// It is stored exactly like a TextAsset and loads as one; the player does
// nothing else with it. Its two extra texts stay empty and are not stored;
// the second answers the script class-name query.
//
// Threading: as TextAsset.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Mono/TextAsset.h"

class CGProgram : public TextAsset
{
public:
    CGProgram(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(CGProgram, TextAsset)

    const CoreString& GetScriptClassName() const override { return m_ClassName; }

private:
    CoreString m_Source;
    CoreString m_ClassName;
};
