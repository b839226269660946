/*
 * Splits, joins, compares and rewrites paths purely as text. Most functions build a new string
 * from their arguments, while the slash converters edit in place. Joining goes through one helper
 * that settles the separator, and the parent-directory variants differ only in the separator set
 * they pass to a shared scan. Prefix remapping first brings all its inputs to forward slashes,
 * then uses the same joining helper.
 */
#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <cstring>

namespace
{
// Joins with one separator at the seam: "a" + "b", "a/" + "b" and "a/" + "/b" all give "a/b". Only
// one duplicate is dropped, so "a//" + "/b" gives "a//b". An empty side returns the other
// unchanged, with no separator added.
PathString AppendWithSeparator(const PathString& first, const PathString& second, char s)
{
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    bool firstEnds = first.back() == s;
    bool secondStarts = second[0] == s;
    if (firstEnds && secondStarts)
        return first + second.Substr(1);
    if (firstEnds || secondStarts)
        return first + second;
    PathString joined = first;
    joined += s;
    joined += second;
    return joined;
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters compare exactly.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

// A path that ends in a slash has an empty last component: "a/b/" gives "".
PathString GetLastPathComponent(const PathString& path)
{
    PathString::size_type slash = path.RFind('/');
    return slash == PathString::npos ? path : path.Substr(slash + 1);
}

// The result points into `chars`, so it lives only as long as that buffer. Just `count` characters
// are examined, and no terminator is needed.
const char* GetLastPathComponentCStr(const char* chars, size_t count)
{
    for (size_t i = count; i > 0; --i)
        if (chars[i - 1] == '/')
            return chars + i;
    return chars;
}

// Returns the text after the last dot, without the dot: "a/b.tar.gz" gives "gz". Reaching a slash
// first ends the scan, so "a.b/c" has no extension.
PathString GetPathExtension(const PathString& path)
{
    for (size_t i = path.size(); i > 0; --i)
    {
        char c = path[i - 1];
        if (c == '.')
            return path.Substr(static_cast<PathString::size_type>(i));
        if (c == '/')
            break;
    }
    return PathString();
}

PathString RemovePathExtension(const PathString& path)
{
    PathString::size_type dot = path.RFind('.');
    PathString::size_type slash = path.RFind('/');
    // A dot before the last slash belongs to a directory name, so "a.b/c" is returned whole.
    if (dot == PathString::npos || (slash != PathString::npos && dot < slash))
        return path;
    return path.Substr(0, dot);
}

PathString AppendPathExtension(const PathString& path, const PathString& extension)
{
    return extension.empty() ? path : path + "." + extension;
}

PathString AppendPathComponent(const PathString& first, const PathString& second)
{
    return AppendWithSeparator(first, second, '/');
}

PathString AppendPathComponentBackslash(const PathString& first, const PathString& second)
{
    return AppendWithSeparator(first, second, '\\');
}

// Returns the parent, ignoring trailing separators and collapsing the run before the last
// component: "a//b/" gives "a". A single component such as "a" gives an empty text, while "/a"
// gives "/".
PathString DeleteLastPathComponent(const PathString& path, const char* separators)
{
    // strchr also matches the terminator of `separators`, so a zero character has to be excluded
    // explicitly.
    auto isSep = [separators](char c) { return strchr(separators, c) != nullptr && c != 0; };
    size_t a = path.size();
    while (a > 0 && isSep(path[a - 1]))
        --a;
    if (a == 0)
        return PathString();
    // a - 1 is the last non-separator; b the last separator before it.
    size_t b = a - 1;
    while (b > 0 && !isSep(path[b - 1]))
        --b;
    if (b == 0)
        return PathString();
    size_t c = b - 1; // index of that separator
    while (c > 0 && isSep(path[c - 1]))
        --c;
    // Nothing but separators stood before the last component, so the parent is the root.
    if (c == 0)
        return "/";
    return path.Substr(0, static_cast<PathString::size_type>(c));
}

PathString DeleteLastPathComponent(const PathString& path)
{
    return DeleteLastPathComponent(path, "/");
}

PathString DeleteLastPathComponentAnySeparator(const PathString& path)
{
    return DeleteLastPathComponent(path, "\\/");
}

PathString GetPathAfterFirstComponent(const PathString& path)
{
    PathString::size_type slash = path.Find('/');
    return slash == PathString::npos ? PathString() : path.Substr(slash + 1);
}

// Strips one slash only when another character follows: "/a" gives "a", but "/" and "//a" stay as
// they are.
PathString RemoveLeadingSlash(const PathString& path)
{
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return path.Substr(1);
    return path;
}

PathString RemapPathPrefix(const PathString& path, const PathString& oldPrefix, const PathString& newPrefix)
{
    PathString p = path, o = oldPrefix, n = newPrefix;
    ConvertBackslashesToSlashes(p);
    ConvertBackslashesToSlashes(o);
    ConvertBackslashesToSlashes(n);
    // The prefix is not compared; a prefix longer than the path leaves nothing.
    PathString::size_type cut = o.size() < p.size() ? o.size() : p.size();
    // The rest may begin with a slash, which the join absorbs: "old/a.x" with "old" replaced by
    // "new" leaves "/a.x" and gives "new/a.x".
    return AppendPathComponent(n, p.Substr(cut));
}

bool PathBeginsWithCaseInsensitive(const PathString& path, const PathString& prefix)
{
    if (prefix.size() > path.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(path[i]) != LowerAscii(prefix[i]))
            return false;
    // A match must end at a component boundary: "assets" is a prefix of "Assets/a" but not of
    // "AssetsOld". The size test comes first, which keeps the index below the path's length.
    return prefix.size() == path.size() || prefix.empty() || path[prefix.size()] == '/' || prefix.back() == '/';
}

// Returns a pointer into `text` past the prefix and any slashes after it, or `text` itself when
// there is no match. Exact mode matches only at the start; otherwise the first occurrence anywhere
// counts, so "x/data/y" with "data" gives "y".
const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool exact)
{
    const char* after = nullptr;
    if (exact)
    {
        if (strncmp(text, prefix, prefixLength) == 0)
            after = text + prefixLength;
    }
    else
    {
        // strstr needs a terminated needle, while the prefix is given by length, hence the copy.
        PathString needle(prefix, static_cast<PathString::size_type>(prefixLength));
        const char* found = strstr(text, needle.c_str());
        if (found != nullptr)
            after = found + prefixLength;
    }
    if (after == nullptr)
        return text;
    while (*after == '/' || *after == '\\')
        ++after;
    return after;
}

void ConvertBackslashesToSlashes(PathString& path)
{
    // A text with nothing to convert returns before writable access is requested.
    if (path.Find('\\') == PathString::npos)
        return;
    char* c = path.MutableData();
    for (PathString::size_type i = 0; i < path.size(); ++i)
        if (c[i] == '\\')
            c[i] = '/';
}

void ConvertBackslashesToSlashes(char* path)
{
    for (; *path; ++path)
        if (*path == '\\')
            *path = '/';
}

void ConvertSlashesToBackslashes(PathString& path)
{
    if (path.Find('/') == PathString::npos)
        return;
    char* c = path.MutableData();
    for (PathString::size_type i = 0; i < path.size(); ++i)
        if (c[i] == '/')
            c[i] = '\\';
}

// The size test guards path[1], and it also means that a lone "/" answers false.
bool IsAbsolutePathText(const PathString& path)
{
    return path.size() >= 2 && (path[1] == ':' || path[0] == '/' || path[0] == '\\');
}
