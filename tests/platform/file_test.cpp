/*
 * Exercises file access at three levels: plain files on disk, a file held in memory, and a
 * replace-on-commit writer that leaves the target alone until the new contents are complete. The
 * disk tests work in a temporary folder supplied by the fixture, which also writes, reads and
 * lists files independently of the classes under test. A replacement goes through Open, writes to
 * File(), then Commit; leaving out Commit drops the new data. Failure cases look at the returned
 * value, the reason text where one is given, and what remains on disk.
 */
#include "platform/file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

using ::testing::HasSubstr;

class FileTest : public TempDirTest {};

TEST_F(FileTest, MissingFileFailsWithReason) {
    CFile f;
    std::string error;
    EXPECT_FALSE(f.Open(Path("missing.bmp"), CFile::modeRead, &error));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_THAT(error, HasSubstr("missing.bmp"));
    EXPECT_THAT(error, HasSubstr("No such file"));
    EXPECT_FALSE(f.Open(Path("missing.bmp"), CFile::modeRead));  // no reason asked: no crash
}

TEST_F(FileTest, DirectoryIsRefusedForReadingAndWriting) {
    std::filesystem::create_directory(Path("sub"));
    // POSIX lets a directory be opened for reading, so the first case holds only if Open checks
    // for one itself. The UINT braces give the list a single element type, which the range-for
    // needs.
    for (UINT flags : {UINT{CFile::modeRead}, UINT{CFile::modeWrite},
                       UINT{CFile::modeCreate | CFile::modeWrite}}) {
        CFile f;
        std::string error;
        EXPECT_FALSE(f.Open(Path("sub"), flags, &error)) << flags;
        EXPECT_FALSE(f.IsOpen());
        EXPECT_THAT(error, HasSubstr("directory")) << flags;
    }
}

TEST_F(FileTest, WriteThenReadBack) {
    const std::vector<BYTE> data = {'B', 'M', 0, 1, 2, 255};
    {
        CFile f;
        ASSERT_TRUE(f.Open(Path("a.bin"), CFile::modeCreate | CFile::modeWrite));
        EXPECT_TRUE(f.Write(data.data(), 4));
        EXPECT_TRUE(f.Write(data.data() + 4, 2));
        // A zero-length write succeeds and moves nothing: the position stays at 4 + 2 = 6.
        EXPECT_TRUE(f.Write(data.data(), 0));
        EXPECT_EQ(f.GetPosition(), 6u);
        EXPECT_TRUE(f.Flush());
    }
    CFile f;
    ASSERT_TRUE(f.Open(Path("a.bin"), CFile::modeRead));
    EXPECT_EQ(f.GetLength(), 6u);
    // The filler 0xEE does not occur in data, so a byte that Read failed to store would show up in
    // the final comparison.
    std::vector<BYTE> back(10, 0xEE);
    EXPECT_EQ(f.Read(back.data(), 4), 4u);
    EXPECT_EQ(f.GetPosition(), 4u);
    EXPECT_EQ(f.Read(back.data() + 4, 6), 2u);  // short at the end, not an error
    EXPECT_EQ(f.GetLastError(), "");
    EXPECT_EQ(f.Read(back.data(), 1), 0u);
    back.resize(6);
    EXPECT_EQ(back, data);
}

TEST_F(FileTest, CreateTruncatesAndPlainWriteDoesNot) {
    WriteText(Path("t.txt"), "0123456789");
    {
        CFile f;
        ASSERT_TRUE(f.Open(Path("t.txt"), CFile::modeWrite));
        // Without modeCreate the ten old bytes stay and writing starts at offset 0, so only "01"
        // is replaced. Nothing is flushed explicitly; the check after the block relies on f being
        // destroyed first.
        ASSERT_TRUE(f.Write("ab", 2));
    }
    EXPECT_EQ(ReadText(Path("t.txt")), "ab23456789");
    {
        CFile f;
        ASSERT_TRUE(f.Open(Path("t.txt"), CFile::modeCreate | CFile::modeWrite));
        ASSERT_TRUE(f.Write("xy", 2));
    }
    EXPECT_EQ(ReadText(Path("t.txt")), "xy");
}

TEST_F(FileTest, WrongDirectionFailsWithReason) {
    WriteText(Path("r.txt"), "abc");
    CFile f;
    ASSERT_TRUE(f.Open(Path("r.txt"), CFile::modeRead));
    EXPECT_FALSE(f.Write("x", 1));
    EXPECT_THAT(f.GetLastError(), HasSubstr("cannot write"));
    EXPECT_EQ(ReadText(Path("r.txt")), "abc");

    CFile w;
    ASSERT_TRUE(w.Open(Path("r.txt"), CFile::modeWrite));
    char c;
    EXPECT_EQ(w.Read(&c, 1), 0u);
    // Read returns 0 here just as it does at the end of a file; the reason text is what tells the
    // two apart, being empty at a plain end.
    EXPECT_THAT(w.GetLastError(), HasSubstr("cannot read"));
}

TEST_F(FileTest, ClosedFileReportsNothing) {
    CFile f;
    char c;
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(f.Read(&c, 1), 0u);
    EXPECT_FALSE(f.Write(&c, 1));
    EXPECT_FALSE(f.Flush());
}

TEST(MemFile, WritesReadBackAndOverwriteInPlace) {
    CMemFile m;
    EXPECT_TRUE(m.Write("hello", 5));
    EXPECT_EQ(m.GetLength(), 5u);
    m.SeekToBegin();
    EXPECT_TRUE(m.Write("J", 1));  // overwrites, does not insert
    EXPECT_EQ(m.GetLength(), 5u);
    // Reads and writes share one position. After "J" it stands at 1, so these five bytes replace
    // "ello" at 1 to 4 and add "!" at 5, making the length 6.
    EXPECT_TRUE(m.Write("ELLO!", 5));  // grows past the end
    m.SeekToBegin();
    // Zero-filled because the six bytes read back carry no terminator, which EXPECT_STREQ needs.
    char buf[16] = {};
    EXPECT_EQ(m.Read(buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "JELLO!");
    EXPECT_EQ(m.Read(buf, 1), 0u);
    EXPECT_EQ(m.GetPosition(), 6u);
}

TEST(MemFile, ReadsGivenBytes) {
    CMemFile m(std::vector<BYTE>{1, 2, 3});
    BYTE b[2];
    EXPECT_EQ(m.Read(b, 2), 2u);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(m.Read(b, 2), 1u);
    // Just one byte was left, so this short read replaces b[0] and does not fill b[1].
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(m.Read(b, 2), 0u);
    CFile& base = m;  // reached through the base class as the loader does
    EXPECT_EQ(base.GetLength(), 3u);
}

class AtomicFileTest : public TempDirTest {};

TEST_F(AtomicFileTest, WritesLandOnlyOnCommit) {
    const std::string target = Path("out.bmp");
    WriteText(target, "old");
    CAtomicFile af;
    ASSERT_TRUE(af.Open(target));
    ASSERT_TRUE(af.File().Write("new contents", 12));
    // Until Commit the new bytes sit in the temporary file, so a reader of the target still gets
    // the old contents.
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(Names().size(), 3u);  // the target, the temporary file and the save's log
    std::string error;
    ASSERT_TRUE(af.Commit(&error)) << error;
    EXPECT_EQ(ReadText(target), "new contents");
    EXPECT_EQ(Names(), std::set<std::string>{"out.bmp"});
    EXPECT_FALSE(af.Commit(&error));  // once only
    EXPECT_FALSE(error.empty());
}

TEST_F(AtomicFileTest, ReplacingKeepsPermissionsAndWritesThroughALink) {
    namespace fs = std::filesystem;
    const std::string target = Path("private.bmp");
    WriteText(target, "old");
    // A new file renamed over the target would bring its own mode, so the owner-only bits survive
    // only if the save carries them over.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(Path("sub"));
    // The link sits in another folder than its target. Renaming onto the link's own path would
    // replace the link with a regular file and leave the target as it was.
    fs::create_symlink(target, Path("sub/link.bmp"));

    for (const std::string& via : {target, Path("sub/link.bmp")}) {
        CAtomicFile af;
        ASSERT_TRUE(af.Open(via));
        ASSERT_TRUE(af.File().Write("new", 3));
        ASSERT_TRUE(af.Commit());
        EXPECT_EQ(ReadText(target), "new");
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_TRUE(fs::is_symlink(Path("sub/link.bmp")));
    EXPECT_EQ(Names(dir / "sub"), std::set<std::string>{"link.bmp"});
}

TEST_F(AtomicFileTest, CommitCreatesAMissingTarget) {
    CAtomicFile af;
    ASSERT_TRUE(af.Open(Path("fresh.bmp")));
    ASSERT_TRUE(af.File().Write("x", 1));
    ASSERT_TRUE(af.Commit());
    EXPECT_EQ(ReadText(Path("fresh.bmp")), "x");
    EXPECT_EQ(Names(), std::set<std::string>{"fresh.bmp"});
}

TEST_F(AtomicFileTest, AbandonedWriteLeavesOldFileAndNoLeftovers) {
    const std::string target = Path("keep.bmp");
    WriteText(target, "precious");
    {
        CAtomicFile af;
        ASSERT_TRUE(af.Open(target));
        // No Commit follows; the destructor alone has to remove the temporary file and the log.
        ASSERT_TRUE(af.File().Write("half-written", 12));
    }
    EXPECT_EQ(ReadText(target), "precious");
    EXPECT_EQ(Names(), std::set<std::string>{"keep.bmp"});

    CAtomicFile af;  // Discard, and a second Open, also drop the temporary file
    ASSERT_TRUE(af.Open(target));
    // Had this Open forgotten the first temporary file, Discard would remove just the second and
    // the listing below would show the leftover.
    ASSERT_TRUE(af.Open(target));
    af.Discard();
    EXPECT_EQ(Names(), std::set<std::string>{"keep.bmp"});
    EXPECT_FALSE(af.Commit());
    EXPECT_EQ(ReadText(target), "precious");
}

TEST_F(AtomicFileTest, MissingFolderFailsWithReason) {
    CAtomicFile af;
    std::string error;
    // The missing folder is reported already at Open, before any data is written, and the folder
    // is not created on the way.
    EXPECT_FALSE(af.Open(Path("no/such/dir/out.bmp"), &error));
    EXPECT_THAT(error, HasSubstr("out.bmp"));
    EXPECT_THAT(error, HasSubstr("No such file"));
    EXPECT_FALSE(af.Commit());
    EXPECT_TRUE(Names().empty());
}

TEST_F(AtomicFileTest, RenameFailureKeepsTheOldEntryAndCleansUp) {
    // A folder in the target's place, made after Open: rename refuses it even for root.
    const std::string target = Path("taken");
    CAtomicFile af;
    ASSERT_TRUE(af.Open(target));
    ASSERT_TRUE(af.File().Write("data", 4));
    std::filesystem::create_directory(target);
    WriteText(Path("taken/inside.txt"), "still here");
    std::string error;
    EXPECT_FALSE(af.Commit(&error));
    EXPECT_THAT(error, HasSubstr("taken"));
    // The reason speaks of the path the caller gave and keeps the internal file name out.
    EXPECT_THAT(error, ::testing::Not(HasSubstr(".ortax-")));
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(ReadText(Path("taken/inside.txt")), "still here");
    EXPECT_EQ(Names(), std::set<std::string>{"taken"});
}

TEST_F(AtomicFileTest, ReadOnlyFolderFailsWithReasonAndKeepsOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    const std::filesystem::path sub = dir / "ro";
    std::filesystem::create_directory(sub);
    const std::string target = (sub / "out.bmp").string();
    WriteText(target, "old");
    // Read and execute still allow listing the folder and reaching out.bmp, but adding an entry
    // needs write permission. Open therefore fails while creating its temporary file, even though
    // the target exists.
    std::filesystem::permissions(
        sub, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    CAtomicFile af;
    std::string error;
    EXPECT_FALSE(af.Open(target, &error));
    EXPECT_THAT(error, HasSubstr("Permission denied"));
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(Names(sub), std::set<std::string>{"out.bmp"});
}

}  // namespace
