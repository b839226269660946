#pragma once

// Whether an address lies in a read-only segment of the program's own image
// (its code and constant data, string literals among them). Such bytes never
// change while the process runs, so two equal pointers into them are the same
// text for good: a reader may trust an address it once checked by text.
// Addresses in writable memory (heap, stack, data, other libraries) answer
// false.
//
// Threading: any thread; the segments are found once, on the first call.

bool IsInReadOnlyImage(const void* address);
