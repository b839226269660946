#pragma once

// The scanner of the expression language: cuts the bytes of a program into
// tokens (ExpressionGrammar.h) one call at a time, longest match first, the
// earlier rule winning a tie (so "true" is a keyword and "truex" an
// identifier). Every byte belongs to a token, is skipped (white space other
// than a carriage return, "//" comments) or is echoed to the instance's
// output stream and skipped, so there are no lexical errors.
//
// Each instance has its own state; independent scans run side by side. All
// scanner memory comes from the "Utility" label; running out of it ends the
// process with exit status 2 after a message on standard error, as do the
// internal consistency checks.

#include <cstddef>
#include <cstdio>

#include "Runtime/GfxDevice/vulkan/expression/ExpressionGrammar.h"

struct ExpressionScanState;
struct ExpressionScanBuffer;

// Opens an instance over a copy of the bytes; returns 0.
int ExpressionBeginScan(const char* bytes, size_t count, ExpressionScanState** scanner);
// The next token code, its value written into `value`; 0 at the end, and ever after.
int Expressionlex(ExpressionSemanticValue* value, ExpressionScanState* scanner);
void ExpressionEndScan(ExpressionScanState* scanner);

// A buffer over a copy of the bytes (owned by the scanner), made current.
ExpressionScanBuffer* Expression_scan_bytes(const char* bytes, size_t count, ExpressionScanState* scanner);
// A buffer over caller bytes in place whose last two bytes are zero; null when they are not.
ExpressionScanBuffer* Expression_scan_buffer(char* bytes, size_t size, ExpressionScanState* scanner);
void Expressionensure_buffer_stack(ExpressionScanState* scanner);
// Where skipped bytes are echoed (the process's standard output by default).
void Expressionset_out(FILE* out, ExpressionScanState* scanner);
