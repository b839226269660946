#pragma once

// Writes serialized files for tests and tools (the player only reads them):
// header, metadata, type records with or without stored type trees, the
// object table, script types, externals and padding, in any format version
// from 2 to 17 and either byte order. Object bytes are taken as given (in the
// file's byte order); AddObject makes them, little-endian, from an engine
// object's own write transfer, with its type tree.
//
// Layout choices (fixed, so that reading a file and writing it again gives
// the same bytes): format 9 and up put the data at the metadata's end
// rounded up to 16, each object at a multiple of 8 from there, in ascending
// path id; below 9 the objects start after the 20 header bytes and the
// metadata block ends the file. Padding bytes are zero.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"

class Object;

struct WrittenTypeRecord
{
    int32_t classID = -1;
    // Below format 16 the key objects name the record by; written as the
    // class id when not set.
    int32_t key = INT32_MIN;
    bool stripped = false;
    int16_t scriptTypeIndex = -1;
    uint32_t scriptIDHash[4] = {0, 0, 0, 0};
    uint32_t typeHash[4] = {0, 0, 0, 0};
    bool hasTree = false;
    TypeTree tree;
};

struct WrittenObject
{
    int64_t pathID = 0;
    // Format 16 and up: the record index; below: a record's key.
    int32_t type = 0;
    // Below format 16.
    int16_t classID = 0;
    // Formats 11 to 16.
    int16_t scriptTypeIndex = -1;
    // Formats 15 and 16.
    bool stripped = false;
    std::vector<uint8_t> bytes;
};

class SerializedFileWriter
{
public:
    SerializedFileWriter();

    int32_t version = kSerializedFileNewestFormat;
    bool bigEndian = false;
    // From format 13; below it every record's tree is written.
    bool typeTrees = true;
    int32_t targetPlatform = kSerializedFilePlayerTarget;
    CoreString engineVersion;
    CoreString userText;
    // Zero bytes after the metadata proper, counted in its size.
    uint32_t extraMetadataBytes = 0;

    std::vector<WrittenTypeRecord> types;
    std::vector<WrittenObject> objects;
    std::vector<ScriptTypeReference> scriptTypes;
    std::vector<ExternalFileReference> externals;

    // The object's data and (when type trees are written) its layout; one
    // record per class and layout. Format 16 and up, little-endian.
    void AddObject(Object& object, int64_t pathID);
    void AddExternal(const char* pathName, const uint32_t (&guid)[4], int32_t type = 0);
    // An object of given bytes under the first record of its class (one
    // without a tree is added when there is none); for files without type
    // trees.
    void AddRawObject(int64_t pathID, int32_t classID, std::vector<uint8_t> bytes);

    std::vector<uint8_t> Write() const;
    bool WriteToFile(const char* path) const;

    // The writer that gives `file` back: formats 16 and 17 come out byte for
    // byte as this writer laid them out; every format gives the same objects
    // (the records the reader added are left for it to add again).
    static SerializedFileWriter FromFile(const SerializedFile& file);
};

// The stored forms of a tree, in the given byte order.
void WriteTypeTreeBlob(const TypeTree& tree, bool bigEndian, std::vector<uint8_t>& out);
void WriteTypeTreeRecursive(const TypeTree& tree, int formatVersion, bool bigEndian, std::vector<uint8_t>& out);
