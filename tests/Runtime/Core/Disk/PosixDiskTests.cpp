/*
 * Runs the PosixDisk calls on real files in a temporary folder made for each test, and compares
 * the errno values they return and what is left on disk. The trees, links and locks are set up
 * with plain system calls, so a fault in PosixDisk does not hide in the preparation. Failures are
 * provoked in two ways: a chain of folders too deep to be named by a path, and an flock held
 * through a second descriptor. Where a call takes a flag, the tests pass its different values over
 * the same kind of tree or file to show where the results part.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Disk/PosixDisk.h"

// The walks and open rules where the core's disk layer and the file system's
// local handler differ on purpose: each caller passes its own flag.

namespace
{
// Uses lstat, so a symbolic link counts as existing by itself, even when its target is gone. Any
// lstat error is taken as absence.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Creates an empty file, or leaves the content of an existing one alone since it does not
// truncate. A failed ASSERT ends this helper, not the test that called it.
void Touch(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

// The children of a folder in the order the walks meet them.
std::vector<std::string> Children(const std::string& folder)
{
    std::vector<std::string> names;
    // The callback accepts every name so that the listing runs to the last entry.
    auto collect = [&](const char* name)
    {
        names.push_back(name);
        return true;
    };
    EXPECT_EQ(0, PosixDisk::ListFolder(folder.c_str(), collect));
    return names;
}

// A chain of folders below `parent` whose full path passes PATH_MAX: no walk
// can name its deepest entries, so it cannot be deleted, not even by root.
// Built and removed relative to open folders.
const int kDeepLevels = PATH_MAX / 200 + 2;
// With a PATH_MAX of 4096 there are 4096 / 200 + 2 = 22 levels, each adding 200 letters and a
// slash: 4422 characters, more than a path may have. One name of 200 stays below the usual limit
// of 255 for a single entry.
const std::string kDeepName(200, 'd');

void MakeDeepChain(const std::string& parent)
{
    int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDeepLevels; ++i)
    {
        ASSERT_EQ(0, mkdirat(fd, kDeepName.c_str(), 0755));
        int next = openat(fd, kDeepName.c_str(), O_RDONLY | O_DIRECTORY);
        // The parent is closed before the check, so a failed open does not leak it. One descriptor
        // is open at a time however deep the chain goes.
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    close(fd);
}

// Goes down keeping every level open, then removes from the bottom up, because a folder must be
// empty to be removed. It also copes with a chain that is only partly there, and leaves `parent`
// itself standing.
void RemoveDeepChain(const std::string& parent)
{
    std::vector<int> fds{open(parent.c_str(), O_RDONLY | O_DIRECTORY)};
    while (fds.back() >= 0)
        fds.push_back(openat(fds.back(), kDeepName.c_str(), O_RDONLY | O_DIRECTORY));
    // The last entry is the failed open that ended the descent.
    fds.pop_back();
    while (!fds.empty())
    {
        // At the deepest level there is no child, so this first call fails and is ignored. From
        // then on each call removes the level just emptied.
        unlinkat(fds.back(), kDeepName.c_str(), AT_REMOVEDIR);
        close(fds.back());
        fds.pop_back();
    }
}

class PosixDiskWalks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* root = std::getenv("ORVEX_TEST_TMP");
        std::string base = root != nullptr && *root ? root : "/tmp";
        // The result is ignored since the folder usually exists. If it cannot be made, mkdtemp
        // fails and reports it.
        mkdir(base.c_str(), 0755);
        std::string pattern = base + "/disk-XXXXXX";
        // mkdtemp writes the chosen letters over the X's in the string's own buffer, so the folder
        // name is taken from `pattern` afterwards.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        // A test that ended early may leave the chain behind, and the delete below could not get
        // past it.
        if (Exists(At("tree/deep")))
            RemoveDeepChain(At("tree/deep"));
        PosixDisk::DeletePath(m_Dir.c_str(), true, PosixDisk::kDeleteContinueAfterError);
    }
    std::string At(const std::string& name) const { return m_Dir + "/" + name; }

    std::string m_Dir;
};
} // namespace

TEST_F(PosixDiskWalks, RecursiveDeleteContinuesOrStopsAfterAnUndeletableEntry)
{
    const PosixDisk::DeleteWalk walks[] = {PosixDisk::kDeleteContinueAfterError, PosixDisk::kDeleteStopAtFirstError};
    for (PosixDisk::DeleteWalk walk : walks)
    {
        SCOPED_TRACE(walk == PosixDisk::kDeleteStopAtFirstError ? "stop" : "continue");
        ASSERT_EQ(0, mkdir(At("tree").c_str(), 0755));
        for (const char* name : {"a", "b", "c", "d"})
            Touch(At("tree/") + name);
        ASSERT_EQ(0, mkdir(At("tree/sub").c_str(), 0755));
        Touch(At("tree/sub/inner"));
        ASSERT_EQ(0, mkdir(At("tree/deep").c_str(), 0755));
        MakeDeepChain(At("tree/deep"));
        // Folder order is up to the file system, so it is recorded just before the delete. With
        // the order a, deep, b, the stopping walk removes a and keeps b, while the continuing one
        // removes both.
        std::vector<std::string> order = Children(At("tree"));

        int error = PosixDisk::DeletePath(At("tree").c_str(), true, walk);

        EXPECT_TRUE(Exists(At("tree/deep")));
        bool pastFailure = false;
        for (const std::string& name : order)
        {
            if (name == "deep")
            {
                pastFailure = true;
                continue;
            }
            // Continuing deletes every other entry; stopping leaves the ones after the failure.
            bool kept = walk == PosixDisk::kDeleteStopAtFirstError && pastFailure;
            EXPECT_EQ(kept, Exists(At("tree/") + name)) << name;
        }
        // Stopping reports the entry's own error; continuing reports the last
        // one met, the folder that could not be emptied.
        EXPECT_EQ(walk == PosixDisk::kDeleteStopAtFirstError ? ENAMETOOLONG : ENOTEMPTY, error);
        // Once the chain is gone the same walk must succeed, which shows nothing else held the
        // tree. It also clears the name for the next round's mkdir.
        RemoveDeepChain(At("tree/deep"));
        ASSERT_EQ(0, PosixDisk::DeletePath(At("tree").c_str(), true, walk));
        EXPECT_FALSE(Exists(At("tree")));
    }
}

TEST_F(PosixDiskWalks, DeleteRemovesLinksWithoutFollowingThem)
{
    ASSERT_EQ(0, mkdir(At("kept").c_str(), 0755));
    Touch(At("kept/file"));
    ASSERT_EQ(0, mkdir(At("tree").c_str(), 0755));
    ASSERT_EQ(0, symlink(At("kept").c_str(), At("tree/link").c_str()));
    // Without recursion, a folder holding just a link still counts as not empty and stays as it
    // is.
    EXPECT_EQ(ENOTEMPTY, PosixDisk::DeletePath(At("tree").c_str(), false, PosixDisk::kDeleteStopAtFirstError));
    EXPECT_EQ(0, PosixDisk::DeletePath(At("tree").c_str(), true, PosixDisk::kDeleteStopAtFirstError));
    EXPECT_FALSE(Exists(At("tree")));
    // Had the walk followed the link, this file would have been deleted with the tree.
    EXPECT_TRUE(Exists(At("kept/file")));
    EXPECT_EQ(ENOENT, PosixDisk::DeletePath(At("tree").c_str(), true, PosixDisk::kDeleteContinueAfterError));
}

TEST_F(PosixDiskWalks, LockWalkFollowsOrSkipsSymbolicLinks)
{
    ASSERT_EQ(0, mkdir(At("held").c_str(), 0755));
    Touch(At("held/file"));
    Touch(At("free"));
    ASSERT_EQ(0, mkdir(At("links").c_str(), 0755));
    ASSERT_EQ(0, symlink(At("held/file").c_str(), At("links/to-file").c_str()));
    ASSERT_EQ(0, mkdir(At("folder-links").c_str(), 0755));
    ASSERT_EQ(0, symlink(At("held").c_str(), At("folder-links/to-folder").c_str()));
    int holder = open(At("held/file").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    // An flock belongs to the open file, not to the process, so another open of the same file in
    // this test conflicts with it and no second process is needed.
    ASSERT_EQ(0, flock(holder, LOCK_EX | LOCK_NB));

    struct Case
    {
        const char* path;
        bool lockedFollowing;
        bool lockedSkipping;
    };
    // "links" holds nothing but a link to the locked file: following reaches the lock, skipping
    // finds no file to test. A missing path counts as not locked.
    const Case cases[] = {
        {"held/file", true, true},     {"held", true, true},   {"links/to-file", true, false}, {"links", true, false},
        {"folder-links", true, false}, {"free", false, false}, {"missing", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.lockedFollowing, PosixDisk::IsAnyFileLocked(At(c.path).c_str(), PosixDisk::kFollowLinks)) << c.path;
        EXPECT_EQ(c.lockedSkipping, PosixDisk::IsAnyFileLocked(At(c.path).c_str(), PosixDisk::kLinkItself)) << c.path;
    }
    // Closing the one descriptor drops the lock, so the walk that was true before must now be
    // false.
    close(holder);
    EXPECT_FALSE(PosixDisk::IsAnyFileLocked(At("links").c_str(), PosixDisk::kFollowLinks));
}

TEST_F(PosixDiskWalks, OpenRulesForAppendingAndDirectories)
{
    Touch(At("held"));
    int holder = open(At("held").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, flock(holder, LOCK_EX | LOCK_NB));
    ASSERT_EQ(0, mkdir(At("folder").c_str(), 0755));

    struct Case
    {
        const char* path;
        FileOpenMode mode;
        bool lockAppend;
        bool refuseDirectories;
        int error;
    };
    // The append flag changes the result for appending alone: writers are refused even with it
    // off, and readers are let in even with it on.
    const Case cases[] = {
        {"held", kFileOpenRead, true, true, 0}, // readers share
        {"held", kFileOpenAppend, false, true, 0},
        {"held", kFileOpenAppend, true, false, EWOULDBLOCK},
        {"held", kFileOpenWrite, false, false, EWOULDBLOCK},
        {"held", kFileOpenReadWrite, false, false, EWOULDBLOCK},
        {"folder", kFileOpenRead, false, true, EISDIR},
        {"folder", kFileOpenRead, false, false, 0},
        {"missing", kFileOpenRead, false, false, ENOENT},
    };
    for (const Case& c : cases)
    {
        PosixDisk::OpenRules rules = {0644, 0755, c.lockAppend, c.refuseDirectories};
        // Starts at a number that looks like a descriptor, so the check on refused opens passes
        // only if Open itself writes a negative value.
        int fd = 123;
        EXPECT_EQ(c.error, PosixDisk::Open(At(c.path).c_str(), c.mode, rules, &fd)) << c.path << " mode " << c.mode;
        EXPECT_EQ(c.error == 0, fd >= 0) << c.path << " mode " << c.mode;
        if (fd >= 0)
            close(fd);
    }
    // The lock has to go first, as the rules below make appending take the lock too.
    close(holder);

    // A refused writer never empties the file; an accepted one does, and
    // appending starts at the end.
    PosixDisk::OpenRules rules = {0644, 0755, true, true};
    int fd;
    ASSERT_EQ(0, PosixDisk::Open(At("held").c_str(), kFileOpenAppend, rules, &fd));
    uint64_t done = 0;
    EXPECT_EQ(0, PosixDisk::WriteFully(fd, -1, 3, "abc", &done));
    uint64_t position = 0;
    // Moving by 0 from the current position changes nothing and just reports it: 3 after the three
    // bytes written.
    EXPECT_EQ(0, PosixDisk::Seek(fd, 0, PosixDisk::kSeekFromPosition, &position));
    EXPECT_EQ(3u, position);
    int second;
    // The append descriptor still holds the lock. Were the file emptied before the lock is tried,
    // the size queried below would be 0 instead of 3.
    EXPECT_EQ(EWOULDBLOCK, PosixDisk::Open(At("held").c_str(), kFileOpenWrite, rules, &second));
    EXPECT_EQ(0, PosixDisk::Close(fd));
    PosixDisk::EntryInfo info;
    ASSERT_EQ(0, PosixDisk::Query(At("held").c_str(), PosixDisk::kFollowLinks, &info));
    EXPECT_EQ(3u, info.size);
    ASSERT_EQ(0, PosixDisk::Open(At("held").c_str(), kFileOpenAppend, rules, &fd));
    EXPECT_EQ(0, PosixDisk::Seek(fd, 0, PosixDisk::kSeekFromPosition, &position));
    EXPECT_EQ(3u, position);
    PosixDisk::Close(fd);
}

TEST_F(PosixDiskWalks, FolderTreeMakesTheMissingParentsWithTheRulesPermissions)
{
    ASSERT_EQ(0, mkdir(At("kept").c_str(), 0755));
    ASSERT_EQ(0, symlink(At("kept").c_str(), At("link").c_str()));
    Touch(At("file"));
    struct stat kept;
    ASSERT_EQ(0, stat(At("kept").c_str(), &kept));

    struct Case
    {
        std::string path;
        int error;
    };
    // These cover new parents, a parent already there, a path through a link, doubled and trailing
    // slashes, a file at the end and a file in the middle. An existing folder, or a link to one,
    // is success, but an existing file is EEXIST.
    const Case cases[] = {
        {"a/b/c", 0},     {"kept/x", 0},       {"kept", 0},
        {"link/y", 0},    {"link", 0},         {"d//e/", 0},
        {"file", EEXIST}, {"file/z", ENOTDIR}, {std::string(PATH_MAX, 'n'), ENAMETOOLONG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, PosixDisk::CreateFolderTree(At(c.path).c_str(), PosixDisk::kOwnerOnlyRules))
            << c.path.substr(0, 16);

    // The mask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    // "kept/y" was asked for as "link/y", so finding it here shows the link was followed to its
    // folder.
    for (const char* made : {"a", "a/b", "a/b/c", "kept/x", "kept/y", "d", "d/e"})
    {
        struct stat st;
        ASSERT_EQ(0, lstat(At(made).c_str(), &st)) << made;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
        // mkdir takes the mask's bits away: with a mask of 0022 the result is still 0700, as the
        // owner's bits are untouched.
        EXPECT_EQ(0700u & ~mask, st.st_mode & 0777u) << made;
    }
    // Folders already there, and the link to one, are left as they were.
    struct stat after;
    ASSERT_EQ(0, stat(At("kept").c_str(), &after));
    // The folder made with 0755 must not be narrowed to the owner-only permissions of its new
    // children.
    EXPECT_EQ(kept.st_mode, after.st_mode);
    ASSERT_EQ(0, lstat(At("link").c_str(), &after));
    EXPECT_TRUE(S_ISLNK(after.st_mode));
}
