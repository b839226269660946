#pragma once

// SHA-1 digests through OpenSSL's EVP interface, as the 40 lower-case
// hexadecimal digits that device identifiers and download-cache entry names
// use. A failing step logs "GenerateHash: failed to <step>, err=<code>"
// with OpenSSL's error code and gives an empty text.
//
// Threading: any thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

// 40 lower-case hexadecimal digits of the SHA-1 digest; empty on failure.
CoreString GenerateHash(const uint8_t* bytes, size_t length);
