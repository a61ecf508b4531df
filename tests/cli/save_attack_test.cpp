// Saving into a folder that other users can write, as two real users: an attacker plants
// links, temporaries and FIFOs in a shared sticky folder, and the victim (an unprivileged user,
// then root) saves a result set there with ortax-cli run. Also: two saves of one set at once,
// input that would exhaust memory, and output to a full device.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "grey_picture.h"
#include "platform/file.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Instrumented builds run several times slower, so they get fewer rounds. These two macros are how
// GCC announces its sanitizers.
constexpr int kConcurrentRounds = 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports them through __has_feature. The test is nested because a compiler without that
// macro could not parse the call, even behind a defined() in the same condition.
constexpr int kConcurrentRounds = 20;
#else
constexpr int kConcurrentRounds = 200;
#endif
#else
constexpr int kConcurrentRounds = 200;
#endif

// An 80 x 60 PNG.
const unsigned char kSmallPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x3c, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7e, 0x45, 0xaa,
    0xdb, 0x00, 0x00, 0x00, 0x56, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0xed, 0xcf, 0x31, 0x0d, 0x00,
    0x00, 0x08, 0x03, 0xb0, 0xdd, 0xf3, 0x2f, 0x0a, 0x59, 0x38, 0xc0, 0x00, 0x4d, 0x6a, 0xa0, 0x99,
    0xf6, 0x95, 0x08, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
    0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
    0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
    0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x5f, 0x16, 0xd5, 0x71, 0x1d, 0xf1, 0xd3,
    0x01, 0x13, 0xff, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A uid of 0 means "do not switch user" to AsUser, so a User left at its defaults runs commands
// with the test program's own rights.
struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Two users made for the suite (removed after it), where it runs as root.
class Users {
public:
    // The accounts are made at the first call and removed when the test program exits normally.
    // Children forked by AsUser leave through exec or _exit, so they never run the destructor and
    // delete the accounts while tests still need them.
    static Users& Get() {
        static Users users;
        return users;
    }
    // False when the suite does not run as root or when either account could not be made; the
    // other accessors are of use only when this is true.
    bool Ok() const { return m_ok; }
    const User& Victim() const { return m_victim; }
    const User& Attacker() const { return m_attacker; }
    // A name is set only once useradd has succeeded, so this removes exactly the accounts that
    // were made, even if the second one failed. The odd (void)! quiets the warning about an unused
    // result.
    ~Users() {
        for (const User* u : {&m_victim, &m_attacker})
            if (!u->name.empty())
                (void)!std::system(("userdel " + u->name + " 2>/dev/null").c_str());
    }

private:
    Users() {
        if (::geteuid() != 0) return;
        // The process number keeps suites running side by side apart, and the modulus keeps the
        // names short: 1234567 gives ortaxv34567. If the first account fails, the second is not
        // tried.
        const std::string tag = std::to_string(::getpid() % 100000);
        m_ok = Make("ortaxv" + tag, &m_victim) && Make("ortaxa" + tag, &m_attacker);
    }
    static bool Make(const std::string& name, User* u) {
        // No home folder, no group of its own, a system account. The nologin shell does no harm,
        // as AsUser starts /bin/sh directly instead of logging in.
        if (std::system(
                ("useradd -M -N -r -s /usr/sbin/nologin " + name + " 2>/dev/null").c_str()) != 0)
            return false;
        // The name is stored before the lookup, so that an account whose lookup fails is still
        // removed at the end.
        u->name = name;
        // getpwnam returns storage that its next call may overwrite, so the numbers are copied at
        // once.
        const passwd* pw = ::getpwnam(name.c_str());
        if (!pw) return false;
        u->uid = pw->pw_uid;
        u->gid = pw->pw_gid;
        return true;
    }
    bool m_ok = false;
    User m_victim, m_attacker;
};

// A shell command as the user (root for uid 0); its exit status and standard error.
CliRun AsUser(const User& u, const std::string& command) {
    // The process number and the counter together give every call its own file for standard error.
    static int counter = 0;
    const std::string errPath =
        (fs::temp_directory_path() /
         ("ortax-attack-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
            .string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened before the change of user, so the command can write its messages here whatever
        // that user may access.
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // Standard output is dropped, so `out` stays empty in the returned CliRun. A redirection
        // inside the command still takes precedence.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(err, 2);
        ::umask(022);
        // The order matters: groups first, then the gid, and the uid last, since a process that
        // has given up root may no longer change its groups. If any step fails the child exits
        // with 99, so a command meant for a plain user never runs as root.
        if (u.uid != 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(u.gid) != 0 || ::setuid(u.uid) != 0))
            ::_exit(99);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    CliRun r;
    // A child ended by a signal has no exit status and is reported as -1, which equals none of the
    // codes the tests expect.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errPath);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(errPath);
    return r;
}

// A file that is missing or unreadable gives an empty string, so a check on its contents fails
// instead of throwing.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lstat looks at a link itself, not at what it points to. A missing file gives -1, which matches
// neither test user.
uid_t OwnerOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

const std::vector<std::string> kSet = {"res.bmp",   "res-X.bmp", "res-Y.bmp",
                                       "res-X.dat", "res-Y.dat", "res.txt"};

// The name of a temporary of this program for res.bmp: KIND, the host tag, a PID that is not
// running, random letters.
std::string Planted(const std::string& kind, const std::string& host, const std::string& letters) {
    // For example, kind "tmp" and letters "AAAAAA" give .res.bmp.ortax-tmp-HOST-999999-AAAAAA,
    // with HOST the tag passed in. The tests find leftovers by the ".ortax-" part.
    return ".res.bmp.ortax-" + kind + "-" + host + "-999999-" + letters;
}

// One row of the table: `setup` prepares a fresh case folder, the save runs, then `check` looks at
// what is there. `saying` is read only for refused rows, and rows that leave out the last member
// save to shared/res.bmp.
struct Case {
    std::string what;
    // The attacker's (or the victim's) doing before the save; paths relative to the case folder.
    std::function<void(const fs::path& d, const User& victim, const User& attacker)> setup;
    bool ok;             // the save succeeds
    const char* saying;  // part of the message when refused
    std::function<void(const fs::path& d, const User& victim, const User& attacker)> check;
    std::string out = "shared/res.bmp";  // the saved name, in the case folder
};

// The parameter chooses who saves: true for the unprivileged account, false for root. The planting
// is done by the second account in both.
class SaveAttackTest : public TempDirTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Skipping in SetUp keeps the test body from running, so nothing below uses accounts that
        // were never made.
        if (!Users::Get().Ok()) GTEST_SKIP() << "needs root, to make the two users";
        // The folder and the picture belong to root; without these modes the two accounts might be
        // unable to enter the one or read the other.
        fs::permissions(dir, fs::perms(0755));
        ASSERT_TRUE(MakeGreyPicture(40, 30)->Save((dir / "in.bmp").c_str()));
        fs::permissions(dir / "in.bmp", fs::perms(0644));
    }
    User Victim() const { return GetParam() ? Users::Get().Victim() : User{"root", 0, 0}; }
    // --overwrite is always given, so a refusal in these tests cannot come from a companion that
    // merely exists.
    CliRun Save(const fs::path& d, const User& v, const std::string& out) {
        return AsUser(v, std::string(ORTAX_CLI) + " run " + ShellQuote((dir / "in.bmp").string()) +
                             " --out " + ShellQuote((d / out).string()) +
                             " --auto-axis --transform --profile --overwrite");
    }
    // A fresh case folder: shared/ (1777, root's, as /tmp is) and home/ (the victim's own,
    // 0700) holding the victim's precious.bmp.
    fs::path Fresh(const User& v) {
        // All rows of a run use the same path, so the leavings of the row before, links and FIFOs
        // included, are cleared first.
        const fs::path d = dir / "case";
        fs::remove_all(d);
        fs::create_directories(d / "shared");
        // The modes are set explicitly because those given at creation are cut down by the umask.
        // In the sticky folder anyone may create files, but only a file's owner, the folder's
        // owner or root may rename or remove them.
        fs::permissions(d, fs::perms(0755));
        fs::permissions(d / "shared", fs::perms(01777));
        fs::create_directories(d / "home");
        std::ofstream(d / "home/precious.bmp") << "precious";
        for (const char* p : {"home", "home/precious.bmp"})
            EXPECT_EQ(::lchown((d / p).c_str(), v.uid, v.gid), 0);
        fs::permissions(d / "home", fs::perms(0700));
        return d;
    }
};

// The rows outlive this function, so their lambdas capture names and helper lambdas by value; a
// captured reference to a local would dangle by the time the row runs. The first loop gives 12
// rows, two for each of the six names.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Used where a planted link points at the precious file: writing through the link would
    // replace this text.
    auto untouched = [](const fs::path& d, const User&, const User&) {
        EXPECT_EQ(Read(d / "home/precious.bmp"), "precious");
    };
    for (const std::string& name : kSet) {
        cases.push_back(
            {"the attacker's link to the victim's file",
             [name](const fs::path& d, const User&, const User& a) {
                 // The target is relative to the folder holding the link, so from shared/ it
                 // reaches home/precious.bmp. A failed ASSERT inside a lambda leaves only the
                 // lambda: the failure is recorded, but the row still goes on to its save and
                 // check.
                 ASSERT_EQ(
                     AsUser(a, "ln -s ../home/precious.bmp " + d.string() + "/shared/" + name).code,
                     0);
             },
             false, "link", untouched});
        cases.back().what = ("the attacker's link at " + name + " to the victim's file");
        cases.push_back(
            {"",
             [name](const fs::path& d, const User&, const User& a) {
                 // Nothing exists at home/new.bmp. An open that creates files would follow the
                 // link and make one in the saving user's own folder, which the check rules out.
                 ASSERT_EQ(
                     AsUser(a, "ln -s ../home/new.bmp " + d.string() + "/shared/" + name).code, 0);
             },
             false, "link",
             [](const fs::path& d, const User&, const User&) {
                 EXPECT_FALSE(fs::exists(d / "home/new.bmp"));
             }});
        cases.back().what = ("the attacker's dangling link at " + name);
    }
    cases.push_back({"the attacker's link to the victim's folder on the way to the target",
                     [](const fs::path& d, const User&, const User& a) {
                         // Here the link is a folder in the middle of the path:
                         // shared/proj/res.bmp would end up as home/res.bmp. The refusal has to
                         // name the link, not just the target.
                         ASSERT_EQ(AsUser(a, "ln -s ../home " + d.string() + "/shared/proj").code,
                                   0);
                     },
                     false, "shared/proj",
                     [](const fs::path& d, const User&, const User&) {
                         EXPECT_FALSE(fs::exists(d / "home/res.bmp"));
                         EXPECT_FALSE(fs::exists(d / "home/res.txt"));
                     },
                     "shared/proj/res.bmp"});
    cases.push_back(
        {"the victim's own link in the shared folder is followed",
         [](const fs::path& d, const User& v, const User&) {
             // The same link as in the first row, but made by the saving user. Whose link it is
             // decides: this one is written through and stays a link.
             ASSERT_EQ(
                 AsUser(v, "ln -s ../home/precious.bmp " + d.string() + "/shared/res.bmp").code, 0);
         },
         true, "",
         [](const fs::path& d, const User&, const User&) {
             EXPECT_EQ(Read(d / "home/precious.bmp").substr(0, 2), "BM");
             EXPECT_TRUE(fs::is_symlink(d / "shared/res.bmp"));
         }});
    cases.push_back({"a link of the folder's owner is followed",
                     [](const fs::path& d, const User&, const User&) {
                         // Made by the test program itself, which runs as root and owns the shared
                         // folder, so the link belongs to the folder's owner and not to the other
                         // user.
                         fs::create_symlink("../home/precious.bmp", d / "shared/res.bmp");
                     },
                     true, "",
                     [](const fs::path& d, const User&, const User&) {
                         EXPECT_EQ(Read(d / "home/precious.bmp").substr(0, 2), "BM");
                     }});
    // Planted as the attacker, named as this boot's saves name theirs, with a log.
    auto plantAll = [](const fs::path& d, const User& owner) {
        // The log lists the three planted files by their letters, while its own name carries
        // different ones. The doubled backslashes leave \n for the shell's printf to turn into
        // line ends.
        const std::string host = SaveHostTag(), s = d.string() + "/shared/";
        std::string cmd;
        for (const char* kind : {"tmp", "old", "bak"})
            cmd += "printf planted > " + s + Planted(kind, host, "AAAAAA") + "; ";
        cmd +=
            "printf 'ortax save log 1\\ntarget 7265732e626d70 1 0 0\\ntmp AAAAAA\\nold "
            "AAAAAA\\nbak AAAAAA\\n' > " +
            s + Planted("log", host, "BBBBBB") + "; chmod 600 " + s +
            Planted("log", host, "BBBBBB");
        ASSERT_EQ(AsUser(owner, cmd).code, 0);
    };
    // The owner is checked as well as the existence, since a file removed and made again by the
    // saver would have the same name but another owner. The log is the kind that begins with 'l'
    // and has the BBBBBB letters.
    auto plantedStay = [](const fs::path& d, const User&, const User& a) {
        for (const char* kind : {"tmp", "old", "bak", "log"}) {
            const fs::path p =
                d / "shared" / Planted(kind, SaveHostTag(), kind[0] == 'l' ? "BBBBBB" : "AAAAAA");
            EXPECT_TRUE(fs::exists(p)) << p;
            EXPECT_EQ(OwnerOf(p), a.uid) << p;
        }
    };
    cases.push_back({"the attacker's tmp, old, bak and log for res.bmp are left alone",
                     [plantAll](const fs::path& d, const User&, const User& a) { plantAll(d, a); },
                     true, "",
                     [plantedStay](const fs::path& d, const User& v, const User& a) {
                         plantedStay(d, v, a);
                         EXPECT_EQ(Read(d / "shared/res.bmp").substr(0, 2), "BM");
                     }});
    cases.push_back({"the attacker's old and bak stay out of a save refused for a FIFO",
                     [plantAll](const fs::path& d, const User&, const User& a) {
                         plantAll(d, a);
                         // res.txt is the last name of the set, so a save that met the FIFO only
                         // on reaching it would already have put res.bmp in place. The check asks
                         // for no res.bmp.
                         ASSERT_EQ(AsUser(a, "mkfifo " + d.string() + "/shared/res.txt").code, 0);
                     },
                     false, "FIFO",
                     [plantedStay](const fs::path& d, const User& v, const User& a) {
                         plantedStay(d, v, a);
                         EXPECT_FALSE(fs::exists(d / "shared/res.bmp"));
                     }});
    cases.push_back({"a FIFO at a companion's name: refused at once, nothing written",
                     [](const fs::path& d, const User&, const User& a) {
                         // Opening a FIFO normally blocks until another process opens its other
                         // end, so a save that simply opened this one could hang the test.
                         ASSERT_EQ(AsUser(a, "mkfifo " + d.string() + "/shared/res-X.dat").code, 0);
                     },
                     false, "FIFO",
                     [](const fs::path& d, const User&, const User&) {
                         std::set<std::string> names;
                         for (const auto& e : fs::directory_iterator(d / "shared"))
                             names.insert(e.path().filename().string());
                         // The folder must hold the FIFO and nothing else, which covers the
                         // companions and any temporary.
                         EXPECT_EQ(names, std::set<std::string>{"res-X.dat"});
                     }});
    for (const char* other : {"another boot", "another PID namespace"}) {
        // "another " is 8 characters long, so index 8 is the first letter of what follows: 'b' for
        // boot, 'P' for PID.
        const bool boot = other[8] == 'b';
        cases.push_back(
            {"",
             [boot](const fs::path& d, const User& v, const User&) {
                 std::string host = SaveHostTag();
                 // A changed first character stands for another boot and an added 0 for another
                 // PID namespace. The swap between '0' and '1' makes sure that the tag really
                 // differs.
                 if (boot)
                     host[0] = host[0] == '0' ? '1' : '0';
                 else
                     host += "0";
                 const std::string s = d.string() + "/shared/";
                 // These files belong to the saver and the log lists the temporary, so the host
                 // tag is what sets them apart. A process number means something only within one
                 // boot and one PID namespace; from elsewhere it cannot show that the writer is
                 // dead.
                 ASSERT_EQ(AsUser(v, "printf left > " + s + Planted("tmp", host, "CCCCCC") +
                                         "; printf 'ortax save log 1\\ntarget 7265732e626d70 0 0 0"
                                         "\\ntmp CCCCCC\\n' > " +
                                         s + Planted("log", host, "DDDDDD") + "; chmod 600 " + s +
                                         Planted("log", host, "DDDDDD"))
                               .code,
                           0);
             },
             true, "",
             [](const fs::path& d, const User&, const User&) {
                 int left = 0;
                 for (const auto& e : fs::directory_iterator(d / "shared"))
                     left += e.path().filename().string().find(".ortax-") != std::string::npos;
                 // Exactly two, the planted temporary and its log: fewer would mean the save
                 // removed them, more that it left some of its own.
                 EXPECT_EQ(left, 2);
             }});
        cases.back().what =
            (std::string("the saver's own leftovers from ") + other + " are left alone");
    }
    return cases;
}

TEST_P(SaveAttackTest, TableOfAttacks) {
    // The steps for each row must stay in this order, as `setup` needs the fresh folder and
    // `check` the finished save. The checks on the result are EXPECTs, so one failing row does not
    // hide the rows after it.
    const User v = Victim(), a = Users::Get().Attacker();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const fs::path d = Fresh(v);
        c.setup(d, v, a);
        const CliRun r = Save(d, v, c.out);
        EXPECT_EQ(r.code, c.ok ? 0 : 2) << r.err;
        if (!c.ok) {
            EXPECT_NE(r.err.find(c.saying), std::string::npos) << r.err;
        }
        c.check(d, v, a);
    }
}

INSTANTIATE_TEST_SUITE_P(AsUserAndAsRoot, SaveAttackTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             // Bool() yields false and then true, and true is the unprivileged
                             // user, so these names match what Victim() returns.
                             return i.param ? "User" : "Root";
                         });

// These tests need no extra accounts. They pass uid 0 to AsUser, which then switches nothing, so
// they also run where the suite is not root.
class SaveLimitsTest : public TempDirTest {};

// Two runs of one set at once, from two pictures of different sizes: every file of the set
// comes from the same run, every round.
TEST_F(SaveLimitsTest, ConcurrentSavesOfOneSetNeverMix) {
    // The sizes mark every file with its source: widths 40 and 52 become 109 and 121 in the
    // result, and they also show in the profile data and pictures.
    ASSERT_TRUE(MakeGreyPicture(40, 30)->Save((dir / "a.bmp").c_str()));
    ASSERT_TRUE(MakeGreyPicture(52, 22)->Save((dir / "b.bmp").c_str()));
    const std::string out = ShellQuote((dir / "s.bmp").string());
    auto run = [&](const char* in) {
        return std::string(ORTAX_CLI) + " run " + ShellQuote((dir / in).string()) + " --out " +
               out + " --auto-axis --transform --profile --overwrite >/dev/null";
    };
    // Both runs start in the background and are waited for one by one, so the exit code tells
    // which failed: 3 for the first, 4 for the second, 0 when both succeed.
    const std::string both =
        "(" + run("a.bmp") + ") & (" + run("b.bmp") + ") & wait %1 || exit 3; wait %2 || exit 4";
    for (int round = 0; round < kConcurrentRounds; ++round) {
        SCOPED_TRACE(round);
        const CliRun r = AsUser(User{"root", 0, 0}, both);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string bmp = Read(dir / "s.bmp"), txt = Read(dir / "s.txt");
        const std::string xdat = Read(dir / "s-X.dat"), xbmp = Read(dir / "s-X.bmp");
        // A bitmap holds its width in bytes 18 to 21 and its height in 22 to 25, so 26 bytes are
        // enough for the read below. memcpy is used because that position need not be aligned for
        // an int.
        ASSERT_GE(bmp.size(), 26u);
        int w = 0;
        std::memcpy(&w, bmp.data() + 18, 4);
        // The result picture decides which run is taken as the winner of this round; every other
        // file is then held against it. A width that is neither 109 nor 121 ends the test.
        const bool fromA = w == 40 + 69;
        ASSERT_TRUE(fromA || w == 52 + 69) << w;
        EXPECT_NE(txt.find(fromA ? "a.bmp" : "b.bmp"), std::string::npos);
        EXPECT_EQ(txt.find(fromA ? "b.bmp" : "a.bmp"), std::string::npos);
        // A heading line and one line for each column of the original: 41 lines from a.bmp, 53
        // from b.bmp.
        EXPECT_EQ(std::count(xdat.begin(), xdat.end(), '\n'), (fromA ? 40 : 52) + 1);
        int xw = 0;
        std::memcpy(&xw, xbmp.data() + 18, 4);
        EXPECT_EQ(xw, fromA ? 40 : 52);
        // The EXPECTs above do not stop the loop, so without this one mixed set could be followed
        // by many more rounds of failures.
        if (HasFailure()) break;
    }
    // Looked at only after the last round, because temporaries are normal while a save is still
    // running.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".ortax-"), std::string::npos) << e.path();
}

// Input that would take all memory if it were read whole: refused from its first bytes, or
// read only as far as its picture goes; never an uncaught std::bad_alloc (exit 134).
TEST_F(SaveLimitsTest, InputCannotExhaustMemory) {
    const fs::path huge = dir / "huge.png";
    {
        // The inner block closes the stream, so the picture's bytes are in the file before it is
        // stretched.
        std::ofstream f(huge, std::ios::binary);
        f.write(reinterpret_cast<const char*>(kSmallPng), sizeof kSmallPng);
    }
    // The cast matters: 3 << 30 is 3221225472, more than a 32-bit int can hold.
    fs::resize_file(huge, std::uintmax_t{3} << 30);  // sparse: 3 GB, an 80 x 60 picture
    const std::string cli = ORTAX_CLI;
    // The same 3 GB of bytes give two outcomes: 0 when named as a file, 2 on standard input. An
    // empty `saying` is found in any text, so the row that succeeds makes no demand on the
    // message.
    struct Row {
        const char* what;
        std::string command;
        int code;
        const char* saying;
    } rows[] = {
        {"/dev/zero on standard input", cli + " info - < /dev/zero", 2, "standard input"},
        {"/dev/zero with a small pixel limit", cli + " info --max-pixels 100 - < /dev/zero", 2,
         "standard input"},
        {"a 3 GB file holding a small PNG", cli + " info " + ShellQuote(huge.string()), 0, ""},
        {"the same on standard input", cli + " info - < " + ShellQuote(huge.string()), 2,
         "standard input"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // 1 GB of address space: Qt and the sanitizers' shadow need much of it, the file never.
#if defined(__SANITIZE_ADDRESS__)
        const std::string limit = "";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        // AddressSanitizer reserves far more address space than the limit allows and could not
        // start under it, so such builds run without one.
        const std::string limit = "";
#else
        // ulimit -v counts in kilobytes. It is set in the child's shell, so it binds the program
        // started there and not the test itself.
        const std::string limit = "ulimit -v 1000000; ";
#endif
#else
        const std::string limit = "ulimit -v 1000000; ";
#endif
        // With exec the program takes the shell's place, so the limit applies to it directly and
        // the code seen is its own.
        const CliRun run = AsUser(User{"root", 0, 0}, limit + "exec " + r.command + " >/dev/null");
        EXPECT_EQ(run.code, r.code) << run.err;
        EXPECT_NE(run.err.find(r.saying), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("bad_alloc"), std::string::npos) << run.err;
    }
}

TEST_F(SaveLimitsTest, OutputToAFullDeviceFails) {
    // /dev/full is a Linux device on which each write fails with "no space left", so a full disk
    // can be tested without filling one.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(MakeGreyPicture(40, 30)->Save((dir / "a.bmp").c_str()));
    const std::string in = ShellQuote((dir / "a.bmp").string());
    // The rows cover different kinds of output: plain text, JSON, a picture written to standard
    // output, and the help. The last is spelled as a std::string because all elements of the
    // braced list must have one type.
    for (const std::string& args : {"info " + in, "lines " + in + " --auto-axis --format json",
                                    "copy " + in + " -", "extreme " + in, std::string("--help")}) {
        SCOPED_TRACE(args);
        const CliRun r =
            AsUser(User{"root", 0, 0}, std::string(ORTAX_CLI) + " " + args + " > /dev/full");
        // Buffered output may fail only when it is flushed at the end, so a program that ignored
        // that result would exit with 0 and lose its output unnoticed.
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("No space left"), std::string::npos) << r.err;
    }
}

}  // namespace
