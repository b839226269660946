#pragma once

// The Direct3D 11 program blob as shaders store it: byte 0 a header flag,
// five header bytes more when it is not zero (skipped unread), then a DXBC
// container to the end. And the DXBC container itself: "DXBC", a 16-byte
// checksum, version, total size, chunk count, one offset per chunk, then the
// chunks (four-character code, data size, data).
//
// Blobs come from game data: every read is checked against the blob's size
// (the chunk table must fit, 32 + 4 x count <= size, and each chunk found
// must fit, offset + 8 + data size <= size); a container that does not fit
// finds no chunk.
//
// Threading: pure functions.

#include <cstddef>
#include <cstdint>
#include <vector>

// The program level a blob of `type` gets on a device of the feature-level
// class (4 or 7 from 10.0 up, 1 below; *unsupported set when the type does
// not fit the level), or kD3D11ProgramCorrupt. `bytecode` receives the DXBC
// part. Logs "D3D shader blob is empty!" or "D3D shader bytecode missing
// from blob!" for a corrupt blob.
constexpr int32_t kD3D11ProgramCorrupt = 8;
int32_t ParseD3D11ProgramBlob(int32_t type, int32_t featureLevelClass, const uint8_t* blob, size_t size,
                              std::vector<uint8_t>& bytecode, bool* unsupported);

// The chunk with the code (e.g. "ISGN"): its byte offset in the container
// (at the code) and its data size; false when the container is not one or
// holds no such chunk that fits.
bool FindDxbcChunk(const uint8_t* container, size_t size, const char code[4], size_t* offset, uint32_t* dataSize);

// A container holding only the input signature ("ISGN", else "ISG1") of
// the bytecode, with its checksum; false (out empty) when there is none.
bool BuildInputSignatureContainer(const uint8_t* bytecode, size_t size, std::vector<uint8_t>& out);

// True when `container` is a whole DXBC container: the magic, a total size
// equal to `size`, a chunk table and chunks that fit, and a checksum that
// holds.
bool IsValidDxbcContainer(const uint8_t* container, size_t size);

// The container checksum over `data` (the container from byte 20 on).
void ComputeDxbcChecksum(const uint8_t* data, size_t size, uint32_t checksum[4]);
