#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string ErrnoText(int err) {
    return std::strerror(err);
}

int OpenRetry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenAtRetry(int dirFd, const std::string& name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(dirFd, name.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::string DirOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporaries are named after their target; a long name is cut (at a character boundary)
// and hashed, so any name that is valid on its own leaves room for the rest.
constexpr std::size_t kLongestKeptName = 120;
constexpr const char* kMark = ".ortax-";
constexpr const char* kLogHeader = "ortax save log 1\n";

std::uint64_t Fnv(const std::string& s, std::uint64_t h = 14695981039346656037ull) {
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string ShortName(const std::string& name) {
    if (name.size() <= kLongestKeptName) return name;
    std::size_t cut = 48;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv(name)));
    return name.substr(0, cut) + "~" + hex;
}

std::string ReadSmallFile(const char* path) {
    std::ifstream in(path);
    std::string s;
    std::getline(in, s);
    return s;
}

// Where a PID means a process: this boot of this machine (the kernel's boot id, or the host
// name where there is none) and this PID namespace. A temporary from anywhere else is never
// taken for a live or a dead save of ours.
const std::string& HostTag() {
    static const std::string tag = [] {
        std::string boot = ReadSmallFile("/proc/sys/kernel/random/boot_id");
        boot.erase(std::remove(boot.begin(), boot.end(), '-'), boot.end());
        char buf[64];
        if (boot.size() >= 12 && boot.find_first_not_of("0123456789abcdef") == std::string::npos) {
            boot.resize(12);
        } else {
            char host[256] = {};
            (void)::gethostname(host, sizeof host - 1);
            std::snprintf(buf, sizeof buf, "h%011llx",
                          static_cast<unsigned long long>(Fnv(host) & 0xFFFFFFFFFFFull));
            boot = buf;
        }
        struct stat ns {};
        if (::stat("/proc/self/ns/pid", &ns) == 0) {
            std::snprintf(buf, sizeof buf, "n%llx", static_cast<unsigned long long>(ns.st_ino));
            boot += buf;
        }
        return boot;
    }();
    return tag;
}

// ".NAME.ortax-KIND-HOST-PID-", the part of a temporary's name before its random letters.
std::string TempPrefix(const std::string& target, const char* kind) {
    return "." + ShortName(target) + kMark + kind + "-" + HostTag() + "-" +
           std::to_string(::getpid()) + "-";
}

// A temporary of ours: ".STEM.ortax-KIND-HOST-PID-XXXXXX".
struct TempName {
    std::string stem, kind, host, random;
    pid_t pid = 0;
};

bool ParseTempName(const std::string& name, TempName* p) {
    if (name.size() < 2 || name[0] != '.') return false;
    const std::size_t mark = name.rfind(kMark);
    if (mark == std::string::npos || mark < 1) return false;
    const std::string rest = name.substr(mark + std::strlen(kMark));
    // KIND-HOST-PID-XXXXXX
    const std::size_t a = rest.find('-');
    const std::size_t b = a == std::string::npos ? a : rest.find('-', a + 1);
    const std::size_t c = b == std::string::npos ? b : rest.find('-', b + 1);
    if (c == std::string::npos || rest.find('-', c + 1) != std::string::npos) return false;
    p->kind = rest.substr(0, a);
    if (p->kind != "tmp" && p->kind != "bak" && p->kind != "old" && p->kind != "log") return false;
    p->host = rest.substr(a + 1, b - a - 1);
    const std::string pid = rest.substr(b + 1, c - b - 1);
    p->random = rest.substr(c + 1);
    if (p->host.empty() || pid.empty() || pid.size() > 10 || p->random.size() != 6 ||
        pid.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long long v = std::stoll(pid);
    if (v <= 0 || v > INT_MAX) return false;
    p->stem = name.substr(1, mark - 1);
    p->pid = static_cast<pid_t>(v);
    return true;
}

bool ProcessGone(pid_t pid) {
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::string RandomLetters() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        const std::uint64_t h =
            Fnv(std::to_string(::getpid()) + ":" + std::to_string(counter++) + ":" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::memcpy(bytes, &h, sizeof bytes);
    }
    std::string s;
    for (unsigned char b : bytes)
        s += kLetters[b % (sizeof kLetters - 1)];
    return s;
}

std::string Hex(const std::string& s) {
    static const char kDigits[] = "0123456789abcdef";
    std::string h;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        h += kDigits[c >> 4];
        h += kDigits[c & 15];
    }
    return h;
}

bool Unhex(const std::string& h, std::string* p) {
    if (h.size() % 2) return false;
    p->clear();
    for (std::size_t i = 0; i < h.size(); i += 2) {
        const auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        const int hi = digit(h[i]), lo = digit(h[i + 1]);
        if (hi < 0 || lo < 0) return false;
        *p += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

bool WriteAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t w = ::write(fd, s.data() + done, s.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// Copies everything from `from` (from its start) over `to` (from its start) and cuts `to`
// to that length; errno on failure, 0 on success.
int CopyOver(int from, int to) {
    if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0) return errno;
    char buf[1 << 16];
    off_t total = 0;
    for (;;) {
        const ssize_t r = ::read(from, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (r == 0) break;
        ssize_t done = 0;
        while (done < r) {
            const ssize_t w = ::write(to, buf + done, static_cast<std::size_t>(r - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : EIO;
            done += w;
        }
        total += r;
    }
    if (::ftruncate(to, total) != 0) return errno;
    if (::fsync(to) != 0 && errno != EINVAL && errno != EROFS) return errno;
    return 0;
}

// The regular file `name` in the folder, only while it is the file (device and inode) given.
int OpenSameFile(int dirFd, const std::string& name, int flags, dev_t dev, ino_t ino) {
    const int fd = OpenAtRetry(dirFd, name, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != dev || st.st_ino != ino) {
        ::close(fd);
        errno = ESTALE;
        return -1;
    }
    return fd;
}

// Writes the bytes of the copy back into the target's own inode, if it is still that file.
bool WriteBack(int dirFd, const std::string& copy, const std::string& target, dev_t dev,
               ino_t ino) {
    const int from = OpenAtRetry(dirFd, copy, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (from < 0) return false;
    const int to = OpenSameFile(dirFd, target, O_WRONLY, dev, ino);
    const bool ok = to >= 0 && CopyOver(from, to) == 0;
    if (to >= 0) ::close(to);
    ::close(from);
    return ok;
}

// The process's umask, read without changing it (umask() would race other threads).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

// Why a link at `name` in the folder is not followed, or "" when it may be: in a folder that
// is sticky, or that its group or others may write, only the saver's links and the folder
// owner's are followed (the kernel's protected_symlinks rule, also for group-writable folders).
std::string LinkRefusal(int dirFd, const struct stat& link) {
    struct stat dir {};
    if (::fstat(dirFd, &dir) != 0) return ErrnoText(errno);
    const bool shared = (dir.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0;
    if (!shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid) return {};
    return "it is a link of another user in a folder others may write, and is not followed";
}

// Opens a folder one name at a time, so that a link on the way is followed under the same
// rule as a link at the target's name, whether or not the kernel's protection is on. -1 with
// the reason on failure.
int OpenFolder(const std::string& folder, std::string* pWhy) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
    int fd = OpenRetry(!folder.empty() && folder[0] == '/' ? "/" : ".", flags);
    if (fd < 0) {
        *pWhy = ErrnoText(errno);
        return -1;
    }
    std::string walked = !folder.empty() && folder[0] == '/' ? "/" : "";
    for (std::size_t at = 0; at < folder.size();) {
        std::size_t end = folder.find('/', at);
        if (end == std::string::npos) end = folder.size();
        const std::string name = folder.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        walked += name;
        int next = OpenAtRetry(fd, name, flags | O_NOFOLLOW);
        struct stat st {};
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR) &&
            ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            const std::string why = LinkRefusal(fd, st);
            if (!why.empty()) {
                *pWhy = "'" + walked + "': " + why;
                ::close(fd);
                return -1;
            }
            next = OpenAtRetry(fd, name, flags);  // the kernel follows it, by its own rule too
        }
        if (next < 0) {
            *pWhy = ErrnoText(errno);
            ::close(fd);
            return -1;
        }
        ::close(fd);
        fd = next;
        walked += "/";
    }
    return fd;
}

struct Resolved {
    int dirFd = -1;
    std::string folder, name;
};

// Follows links at the target's name to the file a save lands in (a dangling link leads to the
// file it names), under the rule above and only where the kernel follows them too.
bool ResolveTarget(const std::string& requested, Resolved* r, std::string* pWhy) {
    std::string path = requested;
    for (int depth = 0; depth < 40; ++depth) {
        const std::string folder = DirOf(path), name = BaseOf(path);
        if (name.empty() || name == "." || name == "..") {
            *pWhy = NodeKindText(S_IFDIR);
            return false;
        }
        const int dirFd = OpenFolder(folder, pWhy);
        if (dirFd < 0) return false;
        struct stat st {};
        const int rc = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        if (rc != 0 && errno != ENOENT) {
            *pWhy = ErrnoText(errno);
            ::close(dirFd);
            return false;
        }
        if (rc != 0 || !S_ISLNK(st.st_mode)) {
            r->dirFd = dirFd;
            r->folder = folder;
            r->name = name;
            return true;
        }
        std::string why = LinkRefusal(dirFd, st);
        struct stat through {};
        // The kernel's own answer: it follows the link, to a file or to nothing.
        if (why.empty() && ::fstatat(dirFd, name.c_str(), &through, 0) != 0 && errno != ENOENT &&
            errno != ELOOP)
            why = ErrnoText(errno) + " (the link is not followed)";
        char buf[PATH_MAX];
        const ssize_t n = why.empty() ? ::readlinkat(dirFd, name.c_str(), buf, sizeof buf) : -1;
        if (why.empty() && n < 0) why = ErrnoText(errno);
        ::close(dirFd);
        if (!why.empty()) {
            *pWhy = why;
            return false;
        }
        const std::string link(buf, static_cast<std::size_t>(n));
        path = !link.empty() && link[0] == '/' ? link : folder + link;
    }
    *pWhy = ErrnoText(ELOOP);
    return false;
}

// Whether `name` in the folder is, without following a link, the file (device and inode) given.
bool NameIsFile(int dirFd, const std::string& name, dev_t dev, ino_t ino) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev &&
           st.st_ino == ino;
}

// A regular file of the saver's, found without following a link.
bool OwnRegular(int dirFd, const std::string& name, struct stat* st) {
    return ::fstatat(dirFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st->st_mode) &&
           st->st_uid == ::geteuid();
}

// What a save's log says: its target, that target's device and inode, its temporaries.
struct SaveLog {
    std::string target;
    bool existed = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<std::pair<std::string, std::string>> entries;  // kind, random letters
};

bool ReadLog(int dirFd, const std::string& name, SaveLog* log) {
    struct stat st {};
    if (!OwnRegular(dirFd, name, &st) || (st.st_mode & 07777) != 0600 || st.st_nlink != 1 ||
        st.st_size > (1 << 16))
        return false;
    const int fd = OpenSameFile(dirFd, name, O_RDONLY, st.st_dev, st.st_ino);
    if (fd < 0) return false;
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    const ssize_t r = ::pread(fd, text.data(), text.size(), 0);
    ::close(fd);
    if (r != static_cast<ssize_t>(text.size()) || text.rfind(kLogHeader, 0) != 0) return false;
    std::istringstream in(text.substr(std::strlen(kLogHeader)));
    std::string word, hex;
    unsigned long long dev = 0, ino = 0;
    int existed = 0;
    if (!(in >> word >> hex >> existed >> dev >> ino) || word != "target" ||
        !Unhex(hex, &log->target))
        return false;
    log->existed = existed != 0;
    log->dev = static_cast<dev_t>(dev);
    log->ino = static_cast<ino_t>(ino);
    std::string kind, letters;
    while (in >> kind >> letters)
        if ((kind == "tmp" || kind == "bak" || kind == "old") && letters.size() == 6)
            log->entries.emplace_back(kind, letters);
    return true;
}

// Repairs what dead saves of this boot and namespace left in the folder, by their logs: a
// stale tmp goes; the bak and old of this target are put back when the target is still the
// file they were taken from. A log goes once nothing it lists is left.
void RemoveStale(int dirFd, const std::string& target) {
    const int scanFd = ::dup(dirFd);
    if (scanFd < 0) return;
    DIR* d = ::fdopendir(scanFd);
    if (!d) {
        ::close(scanFd);
        return;
    }
    ::rewinddir(d);
    std::vector<std::pair<std::string, TempName>> logs;
    while (const dirent* e = ::readdir(d)) {
        TempName t;
        if (ParseTempName(e->d_name, &t) && t.kind == "log" && t.host == HostTag() &&
            ProcessGone(t.pid))
            logs.emplace_back(e->d_name, t);
    }
    ::closedir(d);
    for (const auto& [logName, t] : logs) {
        SaveLog log;
        if (!ReadLog(dirFd, logName, &log)) {
            // A save killed between making its log and writing the log's first line left it
            // empty; it made nothing else yet (the log is written before any temporary).
            struct stat st {};
            if (OwnRegular(dirFd, logName, &st) && st.st_size == 0 && st.st_nlink == 1)
                (void)::unlinkat(dirFd, logName.c_str(), 0);
            continue;
        }
        // A log renamed to another target's name is not that target's.
        if (ShortName(log.target) != t.stem) continue;
        const bool own = log.target == target;
        const std::string prefix = logName.substr(0, 1 + t.stem.size() + std::strlen(kMark));
        int left = 0;
        for (const auto& [kind, letters] : log.entries) {
            const std::string name =
                prefix + kind + "-" + t.host + "-" + std::to_string(t.pid) + "-" + letters;
            struct stat st {};
            if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
                continue;
            if (!OwnRegular(dirFd, name, &st)) {
                ++left;
            } else if (kind == "tmp") {
                if (::unlinkat(dirFd, name.c_str(), 0) != 0) ++left;
            } else if (!own || !log.existed) {
                ++left;
            } else if (kind == "old") {
                // The target may hold half of the new bytes.
                if (!WriteBack(dirFd, name, target, log.dev, log.ino) ||
                    ::unlinkat(dirFd, name.c_str(), 0) != 0)
                    ++left;
            } else if (st.st_dev != log.dev || st.st_ino != log.ino) {
                ++left;  // not the link this save made
            } else {
                // A bak is the old file's second name: put back only where nothing holds the
                // name, else dropped.
                if (::linkat(dirFd, name.c_str(), dirFd, target.c_str(), 0) != 0 && errno != EEXIST)
                    ++left;
                else if (::unlinkat(dirFd, name.c_str(), 0) != 0)
                    ++left;
            }
        }
        if (left == 0) (void)::unlinkat(dirFd, logName.c_str(), 0);
    }
}

std::atomic<int> g_lockWaitMs{5000};

void DefaultWaitNotice(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

std::atomic<SaveWaitNotice> g_waitNotice{DefaultWaitNotice};

}  // namespace

std::string NodeKindText(mode_t mode) {
    if (S_ISDIR(mode)) return "Is a directory";
    if (S_ISFIFO(mode)) return "is a named pipe (FIFO), not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

void SyncFolder(const std::string& folder) {
    const int fd =
        OpenRetry(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

CFile::~CFile() {
    CFile::Close();
}

bool CFile::Open(const std::string& path, UINT flags, std::string* pError) {
    Close();
    auto fail = [&](const std::string& why) {
        if (pError) *pError = "cannot open '" + path + "': " + why;
        return false;
    };
    const bool bWrite = (flags & (modeWrite | modeReadWrite)) != 0;
    // Emptying a device or a FIFO is never what a save means: look before opening.
    struct stat st {};
    if (bWrite && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(NodeKindText(st.st_mode));
    // O_NONBLOCK: a FIFO without a writer must not hang the open; cleared again below.
    int oflags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (flags & modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & modeCreate) oflags |= O_CREAT;
    int fd = OpenRetry(path.c_str(), oflags, 0666);
    if (fd < 0) {
        const int err = errno;
        if ((err == ENXIO || err == EISDIR) && ::stat(path.c_str(), &st) == 0)
            return fail(NodeKindText(st.st_mode));
        return fail(ErrnoText(err));
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd);
        return fail(S_ISREG(st.st_mode) ? ErrnoText(err) : NodeKindText(st.st_mode));
    }
    if ((flags & modeCreate) && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(ErrnoText(err));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_path = path;
    return true;
}

void CFile::Attach(int fd, const std::string& name) {
    Close();
    m_fd = fd;
    m_path = name;
    m_lastError.clear();
}

void CFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::uint64_t CFile::GetLength() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t CFile::GetPosition() const {
    if (m_fd < 0) return 0;
    off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    return pos < 0 ? 0 : static_cast<std::uint64_t>(pos);
}

UINT CFile::Read(void* pBuf, UINT n) {
    auto* p = static_cast<BYTE*>(pBuf);
    UINT done = 0;
    while (done < n) {
        ssize_t r = ::read(m_fd, p + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            m_lastError = "cannot read '" + m_path + "': " + ErrnoText(errno);
            break;
        }
        if (r == 0) break;
        done += static_cast<UINT>(r);
    }
    return done;
}

bool CFile::Write(const void* pBuf, UINT n) {
    const auto* p = static_cast<const BYTE*>(pBuf);
    UINT done = 0;
    while (done < n) {
        ssize_t r = ::write(m_fd, p + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            m_lastError = "cannot write '" + m_path + "': " + ErrnoText(r < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<UINT>(r);
    }
    return true;
}

bool CFile::Flush() {
    if (m_fd < 0) return false;
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
        m_lastError = "cannot write '" + m_path + "': " + ErrnoText(errno);
        return false;
    }
    return true;
}

UINT CMemFile::Read(void* pBuf, UINT n) {
    std::size_t left = m_pos < m_data.size() ? m_data.size() - m_pos : 0;
    std::size_t k = n < left ? n : left;
    if (k) std::memcpy(pBuf, m_data.data() + m_pos, k);
    m_pos += k;
    return static_cast<UINT>(k);
}

bool CMemFile::Write(const void* pBuf, UINT n) {
    if (m_pos + n > m_data.size()) m_data.resize(m_pos + n);
    if (n) std::memcpy(m_data.data() + m_pos, pBuf, n);
    m_pos += n;
    return true;
}

CAtomicFile::~CAtomicFile() {
    Discard();
    CloseFolder();
}

bool CAtomicFile::Fail(std::string* pError, const std::string& what, int err) {
    if (pError) *pError = what + " '" + m_shown + "': " + ErrnoText(err);
    return false;
}

void CAtomicFile::CloseFolder() {
    if (m_logFd >= 0) ::close(m_logFd);
    if (m_dirFd >= 0) ::close(m_dirFd);
    m_logFd = m_dirFd = -1;
}

void CAtomicFile::SyncFolder() const {
    if (m_dirFd >= 0) (void)::fsync(m_dirFd);
}

int CAtomicFile::MakeTemp(const char* kind, std::string* pName) {
    const std::string prefix = TempPrefix(m_name, kind);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string letters = RandomLetters();
        // Listed before it exists: a save killed at any point leaves nothing its log misses.
        if (m_logFd >= 0 && !WriteAll(m_logFd, std::string(kind) + " " + letters + "\n")) return -1;
        const std::string name = prefix + letters;
        const int fd =
            OpenAtRetry(m_dirFd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *pName = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

void CAtomicFile::Unlink(std::string* pName) {
    if (!pName->empty() && m_dirFd >= 0) (void)::unlinkat(m_dirFd, pName->c_str(), 0);
    pName->clear();
}

bool CAtomicFile::Open(const std::string& requested, std::string* pError) {
    Discard();
    CloseFolder();
    m_shown = requested;
    m_existed = m_inPlace = m_withdrawn = m_installed = false;
    m_dev = 0;
    m_ino = m_tempIno = 0;

    Resolved r;
    std::string why;
    if (!ResolveTarget(requested, &r, &why)) {
        if (pError) *pError = "cannot save '" + requested + "': " + why;
        return false;
    }
    m_dirFd = r.dirFd;
    m_folder = r.folder;
    m_name = r.name;

    struct stat st {};
    if (::fstatat(m_dirFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) {
            if (pError) *pError = "cannot save '" + requested + "': " + NodeKindText(st.st_mode);
            CloseFolder();
            return false;
        }
        // Rename needs only the folder's write permission; the file's own is what counts.
        if (::faccessat(m_dirFd, m_name.c_str(), W_OK, AT_EACCESS) != 0) {
            Fail(pError, "cannot save", errno);
            CloseFolder();
            return false;
        }
        m_existed = true;
        m_dev = st.st_dev;
        m_ino = st.st_ino;
        m_inPlace = st.st_nlink > 1;
        // Where others may write the folder and the kernel lets anyone link anyone's file
        // (fs.protected_hardlinks off), a second name may be another user's trap: the name is
        // replaced instead, and the other names keep the old bytes.
        struct stat dir {};
        if (m_inPlace && st.st_uid == ::geteuid() && ::fstat(m_dirFd, &dir) == 0 &&
            (dir.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0 &&
            ReadSmallFile("/proc/sys/fs/protected_hardlinks") != "1")
            m_inPlace = false;
    } else if (errno != ENOENT) {
        Fail(pError, "cannot save", errno);
        CloseFolder();
        return false;
    }

    RemoveStale(m_dirFd, m_name);
    const int logFd = MakeTemp("log", &m_log);
    if (logFd < 0 || !WriteAll(logFd, std::string(kLogHeader) + "target " + Hex(m_name) + " " +
                                          (m_existed ? "1 " : "0 ") + std::to_string(m_dev) + " " +
                                          std::to_string(m_ino) + "\n")) {
        const int err = errno;
        if (logFd >= 0) ::close(logFd);
        Unlink(&m_log);
        Fail(pError, "cannot create", err ? err : EIO);
        CloseFolder();
        return false;
    }
    m_logFd = logFd;
    const int fd = MakeTemp("tmp", &m_temp);
    if (fd < 0) {
        const int err = errno;
        Unlink(&m_temp);
        Unlink(&m_log);
        Fail(pError, "cannot create", err);
        CloseFolder();
        return false;
    }
    struct stat own {};
    if (::fstat(fd, &own) == 0) m_tempIno = own.st_ino;
    if (m_existed) {
        // Owner and group first: a change of owner clears the set-id bits.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd, st.st_uid, st.st_gid) != 0)
            m_inPlace = true;  // the old file keeps its owner only if it is written itself
        (void)::fchmod(fd, st.st_mode & 07777);
    } else {
        (void)::fchmod(fd, 0666 & ~CurrentUmask());
    }
    m_file.Attach(fd, requested);
    return true;
}

bool CAtomicFile::Prepare(std::string* pError) {
    if (m_temp.empty() || !m_file.IsOpen()) {
        if (pError) *pError = "nothing to commit";
        return false;
    }
    if (!m_file.Flush()) {
        if (pError) *pError = m_file.GetLastError();
        return false;
    }
    if (!m_existed) return true;
    if (m_inPlace) {
        // The old bytes, copied beside the file, until the new ones are in.
        const int copy = MakeTemp("old", &m_backup);
        if (copy < 0) {
            const int err = errno;
            Unlink(&m_backup);
            return Fail(pError, "cannot save", err);
        }
        const int from = OpenSameFile(m_dirFd, m_name, O_RDONLY, m_dev, m_ino);
        const int e = from < 0 ? errno : CopyOver(from, copy);
        if (from >= 0) ::close(from);
        ::close(copy);
        if (e != 0) {
            Unlink(&m_backup);
            return Fail(pError, "cannot save", e);
        }
        SyncFolder();
        return true;
    }
    // A second name of the old file, to put it back if the set fails later. A file system
    // without hard links saves as before, only without the way back.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string letters = RandomLetters();
        const std::string name = TempPrefix(m_name, "bak") + letters;
        if (!WriteAll(m_logFd, "bak " + letters + "\n")) break;
        if (::linkat(m_dirFd, m_name.c_str(), m_dirFd, name.c_str(), 0) == 0) {
            if (!NameIsFile(m_dirFd, name, m_dev, m_ino)) {
                // The name was given to another file since Open.
                (void)::unlinkat(m_dirFd, name.c_str(), 0);
                return Fail(pError, "cannot save", ESTALE);
            }
            m_backup = name;
            break;
        }
        if (errno != EEXIST) break;
    }
    return true;
}

void CAtomicFile::Withdraw() {
    if (m_existed && !m_inPlace && !m_backup.empty() && NameIsFile(m_dirFd, m_name, m_dev, m_ino) &&
        ::unlinkat(m_dirFd, m_name.c_str(), 0) == 0)
        m_withdrawn = true;
}

bool CAtomicFile::Install(std::string* pError) {
    if (m_temp.empty()) {
        if (pError) *pError = "nothing to commit";
        return false;
    }
    if (!m_inPlace) {
        m_file.Close();
        if (::renameat(m_dirFd, m_temp.c_str(), m_dirFd, m_name.c_str()) != 0)
            return Fail(pError, "cannot write", errno);
        m_temp.clear();
        m_installed = true;
        return true;
    }
    // Written into the old file itself, so every name of it and its owner stay.
    const int to = OpenSameFile(m_dirFd, m_name, O_WRONLY, m_dev, m_ino);
    if (to < 0) return Fail(pError, "cannot write", errno);
    int e = CopyOver(m_file.m_fd, to);
    if (e != 0 && !m_backup.empty()) {
        const int from =
            OpenAtRetry(m_dirFd, m_backup, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (from >= 0) {
            (void)CopyOver(from, to);
            ::close(from);
        }
    }
    ::close(to);
    if (e != 0) return Fail(pError, "cannot write", e);
    m_installed = true;
    return true;
}

void CAtomicFile::Rollback() {
    if (!m_installed && !m_withdrawn) return;
    if (m_inPlace) {
        if (!m_backup.empty() && WriteBack(m_dirFd, m_backup, m_name, m_dev, m_ino))
            Unlink(&m_backup);
    } else if (!m_backup.empty()) {
        if (::renameat(m_dirFd, m_backup.c_str(), m_dirFd, m_name.c_str()) == 0) m_backup.clear();
    } else if (!m_existed) {
        // Only the file this save put there.
        struct stat st {};
        if (::fstatat(m_dirFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_ino == m_tempIno)
            (void)::unlinkat(m_dirFd, m_name.c_str(), 0);
    }
    m_installed = m_withdrawn = false;
}

void CAtomicFile::Finish() {
    m_file.Close();
    Unlink(&m_temp);
    Unlink(&m_backup);
    // The log goes last: until then it vouches for the files above.
    if (m_logFd >= 0) {
        ::close(m_logFd);
        m_logFd = -1;
    }
    Unlink(&m_log);
    m_installed = m_withdrawn = false;
}

bool CAtomicFile::Commit(std::string* pError) {
    if (!Prepare(pError) || !Install(pError)) {
        Discard();
        return false;
    }
    Finish();
    SyncFolder();
    return true;
}

void CAtomicFile::Discard() {
    if (m_installed || m_withdrawn) Rollback();
    Finish();
}

namespace {

std::string LockName(const std::string& path) {
    return "." + ShortName(SaveSetBaseName(BaseOf(path))) + kMark + "lock";
}

bool LockNow(int fd) {
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

}  // namespace

const std::string& SaveHostTag() {
    return HostTag();
}

std::string SaveSetBaseName(const std::string& fileName) {
    const std::size_t dot = fileName.find('.');
    if (dot == std::string::npos || dot == 0) return fileName;
    return fileName.substr(0, dot);
}

void CSaveLock::SetWaitMs(int ms) {
    g_lockWaitMs = ms;
}

SaveWaitNotice SetSaveWaitNotice(SaveWaitNotice notice) {
    return g_waitNotice.exchange(notice ? notice : DefaultWaitNotice);
}

bool CSaveLock::Acquire(const std::string& path, std::string* pError) {
    Release();
    auto fail = [&](const std::string& why) {
        if (pError) *pError = "cannot save '" + path + "': " + why;
        Release();
        return false;
    };
    std::string why;
    m_dirFd = OpenFolder(DirOf(path), &why);
    if (m_dirFd < 0) return fail(why);
    m_name = LockName(path);
    const auto start = std::chrono::steady_clock::now();
    bool bTold = false;
    for (;;) {
        // Read-only is enough for flock; O_CREAT is dropped where the kernel refuses it for a
        // file of another user in a shared folder (protected_regular).
        const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        int fd = OpenAtRetry(m_dirFd, m_name, flags | O_CREAT, 0644);
        const int createErr = errno;
        if (fd < 0 && (errno == EACCES || errno == EPERM)) {
            fd = OpenAtRetry(m_dirFd, m_name, flags);
            if (fd < 0 && errno == ENOENT) errno = createErr;  // a folder the user may not write
        }
        if (fd < 0) return fail(ErrnoText(errno));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return fail("the lock file of the set, " + m_name + ", is not a regular file");
        }
        if (LockNow(fd)) {
            // A lock on a file that was removed meanwhile excludes nobody: take the new one.
            if (NameIsFile(m_dirFd, m_name, st.st_dev, st.st_ino)) {
                m_fd = fd;
                return true;
            }
            ::close(fd);
            continue;
        }
        const int lockErr = errno;
        ::close(fd);
        // A file system without locks saves as it did before there was a lock.
        if (lockErr == ENOLCK || lockErr == EOPNOTSUPP || lockErr == EINVAL) {
            Release();
            return true;
        }
        if (lockErr != EWOULDBLOCK) return fail(ErrnoText(lockErr) + " (locking " + m_name + ")");
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        if (waited >= g_lockWaitMs.load())
            return fail(
                "another save of the same set (folder and base name) is still running;"
                " try again when it has finished");
        if (!bTold) {
            bTold = true;
            g_waitNotice.load()("waiting for another save of the set of '" + path + "' to finish");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CSaveLock::Release() {
    if (m_fd >= 0) {
        // Removed while held, so nobody can be waiting on this inode for long: a waiter that
        // gets it sees the name gone and takes a new file.
        struct stat st {};
        if (::fstat(m_fd, &st) == 0 && st.st_uid == ::geteuid() &&
            NameIsFile(m_dirFd, m_name, st.st_dev, st.st_ino))
            (void)::unlinkat(m_dirFd, m_name.c_str(), 0);
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_dirFd >= 0) ::close(m_dirFd);
    m_dirFd = -1;
}
