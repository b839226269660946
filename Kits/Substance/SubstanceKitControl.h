#pragma once

// The kit's test control: what the procedural suites read back from the kit
// and the faults they make it answer. Not used by the runtime.

#include <cstddef>
#include <cstdint>

#include "Kits/Substance/SubstanceKit.h"

enum SubstanceKitOperation
{
    kSubstanceOpContextCreate,
    kSubstanceOpHandleInit,
    kSubstanceOpQueryInput,
    kSubstanceOpQueryOutput,
    kSubstanceOpQueueInputValue,
    kSubstanceOpQueueOutputs,
    kSubstanceOpRun,
    kSubstanceOpDropPendingJobs,
    kSubstanceOpSetResourceBudget,
    kSubstanceOpTakeOutputs,
    kSubstanceOpHandleDestroy,
    kSubstanceOpLinkerCreate,
    kSubstanceOpLinkerPush,
    kSubstanceOpLinkerShuffle,
    kSubstanceOpLinkerFix,
    kSubstanceOpLinkerSelect,
    kSubstanceOpLinkerLink,
    kSubstanceOpCount
};

// Runs of substanceHandleRun since the last reset (failed runs included).
int SubstanceKitGetRunCount();
// Hints queued (inputs and outputs) and values queued since the last reset.
int SubstanceKitGetHintCount();
int SubstanceKitGetValueCount();
// Live handles.
int SubstanceKitGetHandleCount();
// Successful package pushes into any linker since the last reset.
int SubstanceKitGetPushCount();
// Outputs rendered by runs since the last reset.
int SubstanceKitGetRenderedCount();
// The memory need a run reports instead of its own (0: its own).
void SubstanceKitSetMemoryNeed(size_t bytes);
// The result an operation answers at once instead of working (0: none).
void SubstanceKitInjectResult(SubstanceKitOperation operation, unsigned int result);
// The record last applied by a run, and whether one was.
bool SubstanceKitGetAppliedResources(SubstanceHardResources* out);
void SubstanceKitResetControl();

#include <string>
#include <vector>

// The memory budgets of every record applied by runs, in order (the first
// 1024 since the last reset).
std::vector<uint32_t> SubstanceKitGetAppliedBudgets();

// A linked package of the given JSON document, as 4-byte words (aligned as
// substanceHandleInit wants them).
std::vector<uint32_t> SubstanceKitMakeLinkedPackage(const std::string& json);
// A package (what the linker is pushed) of the given JSON document.
std::vector<uint8_t> SubstanceKitMakePackage(const std::string& json);
