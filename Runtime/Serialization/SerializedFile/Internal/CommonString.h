#pragma once

// The built-in common-strings table of type trees. A stored name offset with
// bit 31 set names the text that starts at its low 31 bits inside this table,
// so the table's exact bytes are part of the stored format: 101 names, each
// followed by a zero byte, 1057 bytes in all. The bytes are the core's common
// type-name block (which adds one final empty text after them).

#include <cstdint>

constexpr uint32_t kCommonStringBit = 0x80000000u;
constexpr uint32_t kCommonStringTableSize = 1057;
constexpr uint32_t kCommonStringCount = 101;

// Offsets of the names that code refers to by constant.
constexpr uint32_t kCommonStringBase = 55;
constexpr uint32_t kCommonStringInt = 222;
constexpr uint32_t kCommonStringSInt32 = 807;
constexpr uint32_t kCommonStringUInt32 = 914;
constexpr uint32_t kCommonStringUnsignedInt = 934;
constexpr uint32_t kCommonStringTypePtr = 1051;

const char* GetCommonStringTable();

// FNV-1a over a text up to its zero byte: the hash of the name indexes.
uint32_t HashTypeTreeText(const char* text);
// The table offset of `name` when it is one of the common strings, else -1.
int32_t FindCommonStringOffset(const char* name);

// True when `offset` (without bit 31) is the start of one of the names.
bool IsCommonStringStart(uint32_t offset);
