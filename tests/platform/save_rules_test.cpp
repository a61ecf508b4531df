// What a save does to the file system, as root and as an unprivileged user: which targets it
// refuses, what it keeps of the old file (mode, owner, other names), links, long names and the
// temporaries left by a killed save. Each save runs in a child process, switched to nobody
// for the unprivileged run.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUid = 4242;  // a user who is neither root nor the saver
constexpr gid_t kOtherGid = 4242;
constexpr const char* kNew = "new bytes";

// uid and gid are filled in for root as well, because setups hand files to the saver and checks
// compare owners with these numbers.
struct Saver {
    bool bUser;  // nobody:nogroup, else root
    uid_t uid;
    gid_t gid;
};

struct Outcome {
    bool ok = false;
    std::string error;
};

// Saves kNew to target in a child process, as the saver.
Outcome SaveInChild(const Saver& s, const std::string& target) {
    // The pipe carries the result back: one character for success or failure, then the error text.
    int fds[2];
    if (::pipe(fds) != 0) return {false, "no pipe"};
    // Giving up root cannot be undone, so it happens in a child and the test process keeps the
    // rights it needs for setup and checks.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::umask(022);
        // The order matters: once setuid has dropped root, the process may no longer change its
        // groups. On failure the child exits without writing, which the parent reports as a
        // missing answer.
        if (s.bUser &&
            (::setgroups(0, nullptr) != 0 || ::setgid(s.gid) != 0 || ::setuid(s.uid) != 0))
            ::_exit(3);
        // The child ends with _exit, so this object is never destroyed. What is found in the
        // folder afterwards is what the calls themselves left there.
        CAtomicFile f;
        std::string error;
        const bool ok =
            f.Open(target, &error) && f.File().Write(kNew, std::strlen(kNew)) && f.Commit(&error);
        // The leading digit keeps the message from being empty, so an empty pipe can only mean
        // that the child got no answer out.
        const std::string msg = (ok ? "1" : "0") + error;
        (void)!::write(fds[1], msg.data(), msg.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its write end, without which the read loop would never see the end of
    // the data. Reading before waitpid keeps a child from blocking on a full pipe that nobody
    // empties.
    std::string msg;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        msg.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (msg.empty()) return {false, "the child did not report"};
    return {msg[0] == '1', msg.substr(1)};
}

// A save of the saver's stopped as a kill stops it: the old copy taken, half the new bytes in.
void KillMidSave(const Saver& s, const std::string& target) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (s.bUser &&
            (::setgroups(0, nullptr) != 0 || ::setgid(s.gid) != 0 || ::setuid(s.uid) != 0))
            ::_exit(3);
        auto* f = new CAtomicFile;  // never destroyed: nothing is cleaned up
        std::string error;
        // After Prepare the state needed for recovery is on disk, and leaving out Commit is what
        // makes this an interrupted save.
        if (!f->Open(target, &error) || !f->File().Write("new", 3) || !f->Prepare(&error))
            ::_exit(4);
        // Opened without truncation, so four bytes land on top of the old ones: "the whole old
        // file" becomes "halfwhole old file".
        const int fd = ::open(target.c_str(), O_WRONLY);
        (void)!::write(fd, "half", 4);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Status 3 means the switch of user failed and 4 that the save never got as far as the
    // interruption; in both cases the row would not test recovery.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A process id that is no longer in use.
pid_t DeadPid() {
    // Waiting for the child matters: until it is reaped, a finished process still holds its id.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status;
    ::waitpid(pid, &status, 0);
    return pid;
}

struct Stat {
    struct stat st {};
    // lstat looks at a link itself and not at its target. A missing path leaves the zeroed
    // structure, so its mode reads as 0.
    explicit Stat(const fs::path& p) { ::lstat(p.c_str(), &st); }
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
    mode_t Mode() const { return st.st_mode & 07777; }
};

// setup may be null when the folder should start empty, but check must be set because it is called
// without a test. It receives the outcome, so one row can expect new bytes for root and old ones
// for nobody.
struct Case {
    const char* what;
    std::function<void(const fs::path& dir, const Saver&)> setup;
    std::string target;  // relative to the folder
    bool okAsRoot, okAsUser;
    const char* refusal;  // part of the message when refused; "" for any
    std::function<void(const fs::path& dir, const Saver&, bool ok)> check;
};

void Write(const fs::path& p, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a caller changes its owner or mode.
    std::ofstream(p, std::ios::binary) << text;
}
std::string Read(const fs::path& p) {
    // A missing file reads as empty text, so a comparison with the expected bytes fails without a
    // crash.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::set<std::string> Names(const fs::path& d) {
    std::set<std::string> names;
    // Names starting with a dot are included, which is how left-over temporaries show up.
    for (const auto& e : fs::directory_iterator(d))
        names.insert(e.path().filename().string());
    return names;
}
void Own(const fs::path& p, uid_t uid, gid_t gid) {
    // Acts on a link itself. A failed assertion returns from this helper only, and the setup that
    // called it carries on.
    ASSERT_EQ(::lchown(p.c_str(), uid, gid), 0) << p;
}

std::vector<Case> Cases(int pipeFd, pid_t dead) {
    const std::string deadId = std::to_string(dead);
    return {
        {"a new file gets the umask's mode and the saver's owner", nullptr, "t.bmp", true, true, "",
         [](const fs::path& d, const Saver& s, bool) {
             EXPECT_EQ(Read(d / "t.bmp"), kNew);
             // A mode of 0666 under the child's umask of 022 leaves 0644.
             EXPECT_EQ(Stat(d / "t.bmp").Mode(), 0644u);
             EXPECT_EQ(Stat(d / "t.bmp").st.st_uid, s.uid);
         }},
        {"an own file keeps its mode",
         [](const fs::path& d, const Saver& s) {
             Write(d / "t.bmp", "old");
             // Setup runs as root, so the file has to be handed to the saver to count as their
             // own.
             Own(d / "t.bmp", s.uid, s.gid);
             // Differs from the 0644 of a newly created file, so a kept mode can be told from a
             // default one.
             fs::permissions(d / "t.bmp", fs::perms(0640));
         },
         "t.bmp", true, true, "",
         [](const fs::path& d, const Saver&, bool) {
             EXPECT_EQ(Read(d / "t.bmp"), kNew);
             EXPECT_EQ(Stat(d / "t.bmp").Mode(), 0640u);
         }},
        {"another user's 0644 file in a shared folder: refused, or kept theirs",
         [](const fs::path& d, const Saver&) {
             Write(d / "t.bmp", "old");
             Own(d / "t.bmp", kOtherUid, kOtherGid);
             fs::permissions(d / "t.bmp", fs::perms(0644));
         },
         "t.bmp", true, false, "Permission denied",
         [](const fs::path& d, const Saver&, bool ok) {
             // Root is not bound by the permission bits, so its save goes through, and the owner
             // and group must then still be the other user's.
             EXPECT_EQ(Read(d / "t.bmp"), ok ? kNew : "old");
             EXPECT_EQ(Stat(d / "t.bmp").st.st_uid, kOtherUid);
             EXPECT_EQ(Stat(d / "t.bmp").st.st_gid, kOtherGid);
             EXPECT_EQ(Stat(d / "t.bmp").Mode(), 0644u);
         }},
        {"another user's file that all may write stays theirs",
         [](const fs::path& d, const Saver&) {
             // Were the file overwritten without being shortened, the end of this text would
             // follow the new bytes.
             Write(d / "t.bmp", "old, and longer than the new bytes");
             Own(d / "t.bmp", kOtherUid, kOtherGid);
             fs::permissions(d / "t.bmp", fs::perms(0666));
         },
         "t.bmp", true, true, "",
         [](const fs::path& d, const Saver&, bool) {
             EXPECT_EQ(Read(d / "t.bmp"), kNew);
             EXPECT_EQ(Stat(d / "t.bmp").st.st_uid, kOtherUid);
             EXPECT_EQ(Stat(d / "t.bmp").st.st_gid, kOtherGid);
             EXPECT_EQ(Stat(d / "t.bmp").Mode(), 0666u);
         }},
        {"a file with a second hard link: both names see the new bytes",
         [](const fs::path& d, const Saver& s) {
             Write(d / "t.bmp", "old");
             Own(d / "t.bmp", s.uid, s.gid);
             fs::create_hard_link(d / "t.bmp", d / "u.bmp");
         },
         "t.bmp", true, true, "",
         [](const fs::path& d, const Saver&, bool) {
             EXPECT_EQ(Read(d / "t.bmp"), kNew);
             // In this shared folder only while the kernel keeps others from linking the
             // saver's files; else the name is replaced and the other keeps the old bytes.
             if (Read("/proc/sys/fs/protected_hardlinks").rfind("1", 0) == 0) {
                 EXPECT_EQ(Read(d / "u.bmp"), kNew);
                 // Equal inode numbers show that the file was written in place and that the names
                 // were not split into two files.
                 EXPECT_EQ(Stat(d / "t.bmp").st.st_ino, Stat(d / "u.bmp").st.st_ino);
             } else {
                 EXPECT_EQ(Read(d / "u.bmp"), "old");
             }
         }},
        {"a FIFO is refused and stays",
         [](const fs::path& d, const Saver&) {
             // A plain open for writing waits until a FIFO has a reader, so a save that tried it
             // here would hang the test.
             ASSERT_EQ(::mkfifo((d / "t.bmp").c_str(), 0666), 0);
         },
         "t.bmp", false, false, "FIFO",
         [](const fs::path& d, const Saver&, bool) {
             EXPECT_TRUE(S_ISFIFO(Stat(d / "t.bmp").st.st_mode));
         }},
        {"a link to a device is refused and stays a link",
         [](const fs::path& d, const Saver&) { fs::create_symlink("/dev/null", d / "t.bmp"); },
         "t.bmp", false, false, "device",
         [](const fs::path& d, const Saver&, bool) {
             EXPECT_TRUE(fs::is_symlink(d / "t.bmp"));
             // Root could really replace the device, so the check makes sure the system's own node
             // is still there.
             EXPECT_TRUE(fs::is_character_file("/dev/null"));
         }},
        {"a socket is refused",
         [](const fs::path& d, const Saver&) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             // One byte less than the array is copied, and addr starts zeroed, so the path stays
             // terminated.
             std::strncpy(addr.sun_path, (d / "t.bmp").c_str(), sizeof addr.sun_path - 1);
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(fd);
         },
         "t.bmp", false, false, "socket",
         [](const fs::path& d, const Saver&, bool) { EXPECT_TRUE(fs::is_socket(d / "t.bmp")); }},
        {"a folder is refused",
         [](const fs::path& d, const Saver&) { fs::create_directory(d / "t.bmp"); }, "t.bmp", false,
         false, "directory",
         [](const fs::path& d, const Saver&, bool) { EXPECT_TRUE(fs::is_directory(d / "t.bmp")); }},
        {"a link to a pipe through /proc is refused",
         [pipeFd](const fs::path& d, const Saver&) {
             // /proc/self is resolved in the child, which inherits the descriptor through fork.
             // The test therefore keeps both pipe ends open until the loop is over.
             fs::create_symlink("/proc/self/fd/" + std::to_string(pipeFd), d / "t.bmp");
         },
         "t.bmp", false, false, "",
         [](const fs::path& d, const Saver&, bool) { EXPECT_TRUE(fs::is_symlink(d / "t.bmp")); }},
        {"a link to a regular file saves into the file",
         [](const fs::path& d, const Saver& s) {
             Write(d / "real.bmp", "old");
             Own(d / "real.bmp", s.uid, s.gid);
             // A relative target is resolved from the link's own folder and not from the current
             // directory.
             fs::create_symlink("real.bmp", d / "t.bmp");
         },
         "t.bmp", true, true, "",
         [](const fs::path& d, const Saver&, bool) {
             EXPECT_TRUE(fs::is_symlink(d / "t.bmp"));
             EXPECT_EQ(Read(d / "real.bmp"), kNew);
         }},
        {"a dangling link creates the file it names",
         [](const fs::path& d, const Saver&) { fs::create_symlink("made.bmp", d / "t.bmp"); },
         "t.bmp", true, true, "",
         [](const fs::path& d, const Saver&, bool) {
             EXPECT_TRUE(fs::is_symlink(d / "t.bmp"));
             EXPECT_EQ(Read(d / "made.bmp"), kNew);
         }},
        {"a name of 250 characters", nullptr, std::string(246, 'n') + ".bmp", true, true, "",
         [](const fs::path& d, const Saver&, bool) {
             // File systems on Linux commonly allow 255 bytes per name. That leaves five here, too
             // few for a temporary named by adding a longer suffix to the full name.
             EXPECT_EQ(Read(d / (std::string(246, 'n') + ".bmp")), kNew);
         }},
        {"a folder the saver may not write",
         [](const fs::path& d, const Saver& s) {
             fs::create_directory(d / "ro");
             Write(d / "ro/t.bmp", "old");
             Own(d / "ro/t.bmp", s.uid, s.gid);
             // The saver owns the file and could write to it; it is the folder that takes no new
             // names. Root ignores these bits, hence the different results.
             fs::permissions(d / "ro", fs::perms(0555));
         },
         "ro/t.bmp", true, false, "Permission denied",
         [](const fs::path& d, const Saver&, bool ok) {
             EXPECT_EQ(Read(d / "ro/t.bmp"), ok ? kNew : "old");
             // Neither a refused nor a successful save may leave a temporary next to the file.
             EXPECT_EQ(Names(d / "ro"), std::set<std::string>{"t.bmp"});
         }},
        {"files that only look like temporaries (no log) are left alone",
         [deadId](const fs::path& d, const Saver&) {
             Write(d / "t.bmp", "old");
             fs::permissions(d / "t.bmp", fs::perms(0666));
             // The id in these names belongs to a finished process, so they look abandoned.
             // Together with t.bmp they make the four names counted in the check.
             for (const std::string& n :
                  std::vector<std::string>{".t.bmp.ortax-tmp-" + deadId + "-aaaaaa",
                                           ".t.bmp.ortax-old-" + deadId + "-ffffff",
                                           ".t.bmp.ortax-bak-" + deadId + "-eeeeee"})
                 Write(d / n, "left over");
         },
         "t.bmp", true, true, "",
         [](const fs::path& d, const Saver&, bool) {
             EXPECT_EQ(Read(d / "t.bmp"), kNew);
             EXPECT_EQ(Names(d).size(), 4u);
         }},
        {"a killed in-place save of the saver's: the old copy is written back, then replaced",
         [](const fs::path& d, const Saver& s) {
             Write(d / "t.bmp", "the whole old file");
             Own(d / "t.bmp", s.uid, s.gid);
             fs::create_hard_link(d / "t.bmp", d / "u.bmp");  // written in place
             KillMidSave(s, (d / "t.bmp").string());
             // Besides the two links at least one more file must exist, otherwise the interrupted
             // save left nothing to recover and the row would prove nothing.
             EXPECT_GT(Names(d).size(), 2u);
         },
         "t.bmp", true, true, "",
         [](const fs::path& d, const Saver&, bool) {
             EXPECT_EQ(Read(d / "t.bmp"), kNew);
             // The files left by the interrupted save must be gone too, and both links must
             // remain.
             EXPECT_EQ(Names(d), (std::set<std::string>{"t.bmp", "u.bmp"}));
         }},
    };
}

class SaveRulesTest : public TempDirTest, public testing::WithParamInterface<bool> {};

TEST_P(SaveRulesTest, TableOfTargets) {
    if (::geteuid() != 0) GTEST_SKIP() << "owners and the switch to nobody need root";
    Saver s{GetParam(), 0, 0};
    if (s.bUser) {
        const passwd* pw = ::getpwnam("nobody");
        const group* gr = ::getgrnam("nogroup");
        if (!pw) GTEST_SKIP() << "no user nobody";
        s.uid = pw->pw_uid;
        // Not every system has a group nogroup; the primary group of nobody takes its place.
        s.gid = gr ? gr->gr_gid : pw->pw_gid;
    }
    fs::permissions(dir, fs::perms(0755));  // the saver must reach the case folder
    int pipeFds[2];
    // Opened before the table is built, because one row captures the write end.
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t dead = DeadPid();
    for (const Case& c : Cases(pipeFds[1], dead)) {
        SCOPED_TRACE(c.what);
        const fs::path d = dir / "case";
        std::error_code ec;
        // Gives the owner access to a read-only folder from an earlier row so that it can be
        // removed. The error code absorbs the failure when there is no such folder.
        fs::permissions(d / "ro", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(d);
        fs::create_directory(d);
        // Set explicitly because the umask also limits the mode that create_directory gives.
        // Without the sticky bit, any user may rename or delete the files of others here.
        fs::permissions(d, fs::perms(0777));  // shared, and without the sticky bit
        if (c.setup) c.setup(d, s);
        const Outcome o = SaveInChild(s, (d / c.target).string());
        const bool expected = s.bUser ? c.okAsUser : c.okAsRoot;
        EXPECT_EQ(o.ok, expected) << o.error;
        if (!o.ok) {
            // A refusal must name its target, so a child that merely failed to report does not
            // pass as one. Forty characters are enough to recognise the 250-character name without
            // requiring it in full.
            EXPECT_NE(o.error.find(c.target.substr(0, 40)), std::string::npos) << o.error;
            EXPECT_NE(o.error.find(c.refusal), std::string::npos) << o.error;
            // Users should see the name they asked for and not that of an internal temporary.
            EXPECT_EQ(o.error.find(".ortax-"), std::string::npos) << o.error;
        }
        // Runs after refusals as well, since those must leave the target as it was.
        c.check(d, s, o.ok);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

INSTANTIATE_TEST_SUITE_P(AsRootAndAsNobody, SaveRulesTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "Nobody" : "Root";
                         });

}  // namespace
