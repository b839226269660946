#pragma once

// Managed exceptions raised from native code called by scripts. The exception
// is left pending and the native call returns normally, so C++ destructors in
// the call's frames run; the runtime throws it when control is back in managed
// code. Call only from inside an internal call, and return at once after a
// raise. Messages are formatted into a 5,120-byte buffer (longer ones are cut
// at 5,119 bytes).

namespace Scripting
{
// Raises nameSpace.className of corlib with a printf-formatted message.
void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void RaiseOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseNullExceptionFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// NullReferenceException with an empty message.
void RaiseNullException();
// Raises NullReferenceException "(null)" when `pointer` is null; true when it
// raised.
bool RaiseIfNull(const void* pointer);
void RaiseArgumentNullException(const char* parameterName);
// OrvexEngine.OrvexException, made in the engine assembly's image.
void RaiseOrvexException(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace Scripting

// Makes the core's safety checks raise their managed exceptions through this
// runtime instead of only logging; the uninstall gives the core back its
// logging default.
void InstallScriptingExceptionRaisers();
void UninstallScriptingExceptionRaisers();
