#pragma once

// Writes the numbered class tree of a registry to a text file, one line per
// runtime type index: "index descendants name persistentId". A reviewer can
// diff it against the numbering rules.

#include <string>

class TypeRegistry;

bool WriteTypeTree(const TypeRegistry& registry, const std::string& path);
// A path under the test temporary folder.
std::string TestTempPath(const char* fileName);
