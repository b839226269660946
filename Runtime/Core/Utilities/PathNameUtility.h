/*
 * Declares the path text helpers, which come in two styles: those taking const strings return a
 * new value, and the converters change their argument in place. Two functions return pointers into
 * the caller's own characters instead of a new string.
 */
#pragma once

// Text operations on engine paths ('/' separated UTF-8). None of them touches
// the disk.

#include <cstddef>

#include "Runtime/Core/Utilities/PathString.h"

PathString GetLastPathComponent(const PathString& path);
// The returned pointer aims into `chars` and is not separately terminated; its length is count
// minus its offset.
const char* GetLastPathComponentCStr(const char* chars, size_t count);
PathString GetPathExtension(const PathString& path);
PathString RemovePathExtension(const PathString& path);
PathString AppendPathExtension(const PathString& path, const PathString& extension);
PathString AppendPathComponent(const PathString& first, const PathString& second);
PathString AppendPathComponentBackslash(const PathString& first, const PathString& second);
PathString DeleteLastPathComponent(const PathString& path);
PathString DeleteLastPathComponent(const PathString& path, const char* separators);
PathString DeleteLastPathComponentAnySeparator(const PathString& path);
PathString GetPathAfterFirstComponent(const PathString& path);
PathString RemoveLeadingSlash(const PathString& path);
PathString RemapPathPrefix(const PathString& path, const PathString& oldPrefix, const PathString& newPrefix);
bool PathBeginsWithCaseInsensitive(const PathString& path, const PathString& prefix);
// `prefix` needs no terminator at prefixLength, but `text` must be zero-terminated.
const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool exact);
void ConvertBackslashesToSlashes(PathString& path);
// Stops at the terminator, so the pointer must be non-null.
void ConvertBackslashesToSlashes(char* path);
void ConvertSlashesToBackslashes(PathString& path);
// The text rule of absolute paths, drive letters included ("c:..." counts).
bool IsAbsolutePathText(const PathString& path);
