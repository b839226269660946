#pragma once

// Standard base64 decoding for the escaped parameter names of Vulkan GPU
// programs, which arrive inside game data. Alphabet A-Z, a-z, 0-9, '+', '/';
// '=' ends the input; every other character (white space included) is
// skipped. A group of four characters gives three bytes while at least three
// bytes of room remain (decoding stops otherwise); a final group of two or
// three characters gives one or two bytes when they fit. Never writes past
// `capacity` nor reads past `length`; returns the bytes written.

#include <cstddef>

size_t DecodeBase64(const char* text, size_t length, unsigned char* output, size_t capacity);
