#pragma once

// The thread's last error code and the error texts of the codes the shell
// reports. Plain thread-local state and a text table.

#include <cstdint>

void SetLastWinError(int32_t code);
int32_t GetLastWinError();
// "<text> (<code>)"; codes without a text read "Unknown error (<code>)".
const char* WinErrorToString(int32_t code);
