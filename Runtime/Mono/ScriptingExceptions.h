#pragma once

// Managed exceptions raised from native code called by scripts. The exception
// is left pending and the native call returns normally, so C++ destructors in
// the call's frames run; the runtime throws it when control is back in managed
// code. Call only from inside an internal call.

// Raises System.InvalidOperationException with a printf-formatted message.
void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Makes the core's safety checks raise their managed exceptions through this
// runtime instead of only logging.
void InstallScriptingExceptionRaisers();
