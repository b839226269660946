/*
 * Runs the path helpers on literal paths, mostly through tables that pair inputs with the expected
 * result. The tests share no state and can run in any order. Helpers that return a pointer into
 * their argument are checked by address, the others by text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Utilities/PathNameUtility.h"

TEST(PathNameUtility, AppendPathComponentRemovesOneSeparatorOfOverlap)
{
    // At most one separator is dropped at the joint: for "a//" and "/b" three slashes meet and two
    // remain. An empty side adds no separator, so "" and "b" give "b" and not "/b".
    const char* cases[][3] = {{"a/", "/b", "a/b"}, {"a", "b", "a/b"},  {"", "b", "b"},       {"a", "", "a"},
                              {"a/", "b", "a/b"},  {"a", "/b", "a/b"}, {"a//", "/b", "a//b"}};
    for (auto& c : cases)
        EXPECT_EQ(c[2], AppendPathComponent(c[0], c[1])) << c[0] << " + " << c[1];
    EXPECT_EQ("a\\b", AppendPathComponentBackslash("a\\", "\\b"));
}

TEST(PathNameUtility, DeleteLastPathComponent)
{
    // Trailing separators don't count as a component, and the ones before the removed component go
    // with it: "//a//b//" loses "//b//" and leaves "//a". The root survives in "/a", but a path of
    // slashes alone becomes empty.
    const char* cases[][2] = {{"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a//b", "a"}, {"/a", "/"},
                              {"a", ""},        {"", ""},          {"///", ""},   {"//a//b//", "//a"}};
    for (auto& c : cases)
        EXPECT_EQ(c[1], DeleteLastPathComponent(c[0])) << c[0];
    EXPECT_EQ("a\\b", DeleteLastPathComponentAnySeparator("a\\b/c"));
}

TEST(PathNameUtility, ExtensionsAndComponents)
{
    EXPECT_EQ("", GetPathExtension("dir.d/file"));
    EXPECT_EQ("gz", GetPathExtension("a.tar.gz"));
    // A leading dot also starts an extension, so ".cfg" is all extension.
    EXPECT_EQ("cfg", GetPathExtension(".cfg"));
    EXPECT_EQ("dir.d/file", RemovePathExtension("dir.d/file"));
    EXPECT_EQ("a.tar", RemovePathExtension("a.tar.gz"));
    EXPECT_EQ("a.txt", AppendPathExtension("a", "txt"));
    EXPECT_EQ("a", AppendPathExtension("a", ""));
    EXPECT_EQ("c", GetLastPathComponent("a/b/c"));
    EXPECT_EQ("abc", GetLastPathComponent("abc"));
    const char text[] = "x/yz";
    // The result points into text: the last separator is at index 1, so the component starts at
    // index 2. With length 0 no separator is seen and the start comes back.
    EXPECT_EQ(text + 2, GetLastPathComponentCStr(text, 4));
    EXPECT_EQ(text, GetLastPathComponentCStr(text, 0));
    EXPECT_EQ("b/c", GetPathAfterFirstComponent("a/b/c"));
    EXPECT_EQ("", GetPathAfterFirstComponent("abc"));
    EXPECT_EQ("a", RemoveLeadingSlash("/a"));
    // The slash goes only when it is single and something follows it.
    EXPECT_EQ("//a", RemoveLeadingSlash("//a"));
    EXPECT_EQ("/", RemoveLeadingSlash("/"));
}

TEST(PathNameUtility, RemapPathPrefixCutsWithoutComparingAndClamps)
{
    // Three characters, the length of "old", are cut; the backslash left in front comes out as a
    // slash.
    EXPECT_EQ("new/file.txt", RemapPathPrefix("old\\file.txt", "old", "new"));
    EXPECT_EQ("new/file.txt", RemapPathPrefix("xyz/file.txt", "abc", "new")); // not compared
    EXPECT_EQ("new", RemapPathPrefix("ab", "a-much-longer-prefix", "new"));   // clamped
}

TEST(PathNameUtility, PathBeginsWithCaseInsensitive)
{
    // A match must end at a component boundary: "AssetsX" fails because X follows the prefix
    // directly, while the end of the path or a slash is accepted.
    const struct
    {
        const char* path;
        const char* prefix;
        bool result;
    } cases[] = {{"Assets/Foo", "assets", true},
                 {"AssetsX", "assets", false},
                 {"assets/", "assets/", true},
                 {"Assets", "ASSETS", true},
                 {"a", "", true},
                 {"as", "assets", false},
                 {"assets/x", "assets/", true}};
    for (auto& c : cases)
        EXPECT_EQ(c.result, PathBeginsWithCaseInsensitive(c.path, c.prefix)) << c.path << " / " << c.prefix;
}

TEST(PathNameUtility, SkipPathPrefixAndSlashConversion)
{
    const char* text = "root/\\/sub/file";
    // The whole run of mixed separators after the prefix is skipped, not just one.
    EXPECT_STREQ("sub/file", SkipPathPrefix(text, "root", 4, true));
    // With true the prefix must stand at the start; with false it may be found further in. Without
    // a match the original pointer comes back.
    EXPECT_EQ(text, SkipPathPrefix(text, "sub", 3, true));
    EXPECT_STREQ("file", SkipPathPrefix(text, "sub", 3, false));
    EXPECT_EQ(text, SkipPathPrefix(text, "zzz", 3, false));

    PathString p = "a\\b\\c";
    ConvertBackslashesToSlashes(p);
    EXPECT_EQ("a/b/c", p);
    ConvertSlashesToBackslashes(p);
    EXPECT_EQ("a\\b\\c", p);
    char c[] = "x\\y";
    ConvertBackslashesToSlashes(c);
    EXPECT_STREQ("x/y", c);

    EXPECT_TRUE(IsAbsolutePathText("c:/x"));
    EXPECT_TRUE(IsAbsolutePathText("/x"));
    EXPECT_TRUE(IsAbsolutePathText("\\x"));
    EXPECT_FALSE(IsAbsolutePathText("x/y"));
    // A lone slash isn't counted as absolute; something must follow it.
    EXPECT_FALSE(IsAbsolutePathText("/"));
}
