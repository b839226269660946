#pragma once

// The check a controller constant read from a file passes before anything
// walks it: layers name state machines and motion sets that exist; state
// machines name a default state they hold and have no more motion sets than
// the controller has layers (one layer plays each); every transition and
// selector transition leads to a state, a selector node or nowhere
// (0xFFFFFFFF); states index trees they hold, one entry per motion set; tree
// nodes name children after themselves (so walks from the root end) and
// their blend data holds one entry per child (n x n for the pair tables,
// neighbours among the children); leaves name clips of the controller's
// list; every parameter's slot lies inside its typed array of default
// values. The state-machine step and the blend-tree evaluation rely on what
// it checks.
//
// Threading: a pure function of the record. Ownership: none.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"

// Null when the constant is sound, else the first problem found, as a
// phrase that completes "the controller constant ...". clipCount is the
// length of the controller's clip list.
const char* CheckControllerConstant(const ControllerConstant& controller, uint32_t clipCount);
