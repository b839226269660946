#include "Runtime/ObjectModel/EditorExtension.h"

ORVEX_IMPLEMENT_CLASS(EditorExtension, 18, .isAbstract = true)
