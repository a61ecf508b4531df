#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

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

std::string ShortName(const std::string& name) {
    if (name.size() <= kLongestKeptName) return name;
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    std::size_t cut = 48;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return name.substr(0, cut) + "~" + hex;
}

// ".NAME.ortax-KIND-PID-", the part of a temporary's name before its random letters.
std::string TempPrefix(const std::string& target, const char* kind) {
    return DirOf(target) + "." + ShortName(BaseOf(target)) + kMark + kind + "-" +
           std::to_string(::getpid()) + "-";
}

// A temporary of ours: ".STEM.ortax-KIND-PID-XXXXXX".
struct TempName {
    std::string stem, kind;
    pid_t pid = 0;
};

bool ParseTempName(const std::string& name, TempName* p) {
    if (name.size() < 2 || name[0] != '.') return false;
    const std::size_t mark = name.rfind(kMark);
    if (mark == std::string::npos || mark < 1) return false;
    std::size_t k = mark + std::strlen(kMark);
    if (name.size() < k + 4 || name[k + 3] != '-') return false;
    p->kind = name.substr(k, 3);
    if (p->kind != "tmp" && p->kind != "bak" && p->kind != "old") return false;
    k += 4;
    long long pid = 0;
    std::size_t digits = 0;
    while (k < name.size() && name[k] >= '0' && name[k] <= '9' && digits < 10) {
        pid = pid * 10 + (name[k] - '0');
        ++k;
        ++digits;
    }
    if (digits == 0 || pid <= 0 || pid > INT_MAX || k >= name.size() || name[k] != '-')
        return false;
    if (name.size() - (k + 1) != 6) return false;
    p->stem = name.substr(1, mark - 1);
    p->pid = static_cast<pid_t>(pid);
    return true;
}

bool ProcessGone(pid_t pid) {
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// mkostemp on "PREFIX" + "XXXXXX": a new file of mode 0600 only we can have made.
int MakeTemp(const std::string& prefix, std::string* pPath) {
    std::string name = prefix + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) *pPath = name;
    return fd;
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

// Writes the bytes of `copy` back into `target`'s own inode.
bool WriteBack(const std::string& copy, const std::string& target) {
    const int from = OpenRetry(copy.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    const int to = OpenRetry(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    bool ok = to >= 0 && ::fstat(to, &st) == 0 && S_ISREG(st.st_mode) && CopyOver(from, to) == 0;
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

// Follows links to the file a save lands in; a dangling link leads to the file it names.
bool FollowLinks(const std::string& requested, std::string* pTarget, int* pErr) {
    std::string path = requested;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *pTarget = path;
            return true;
        }
        if (::stat(path.c_str(), &st) == 0) {
            char* real = ::realpath(path.c_str(), nullptr);
            if (!real) {
                *pErr = errno;
                return false;
            }
            *pTarget = real;
            std::free(real);
            return true;
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n < 0) {
            *pErr = errno;
            return false;
        }
        const std::string link(buf, static_cast<std::size_t>(n));
        path = !link.empty() && link[0] == '/' ? link : DirOf(path) + link;
    }
    *pErr = ELOOP;
    return false;
}

// Removes what saves of processes no longer alive left in the target's folder: any stale new
// file, and the way back of this target's interrupted save (an old copy is written back first,
// since the target may hold half of the new bytes).
void RemoveStale(const std::string& target) {
    const std::string dir = DirOf(target);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    const std::string own = ShortName(BaseOf(target));
    std::vector<std::pair<std::string, TempName>> found;
    while (const dirent* e = ::readdir(d)) {
        TempName t;
        if (ParseTempName(e->d_name, &t) && ProcessGone(t.pid)) found.emplace_back(e->d_name, t);
    }
    ::closedir(d);
    for (const auto& [name, t] : found) {
        const std::string path = dir + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (t.kind == "tmp") {
            ::unlink(path.c_str());
        } else if (t.stem == own && t.kind == "old") {
            if (WriteBack(path, target)) ::unlink(path.c_str());
        } else if (t.stem == own) {
            // A bak is the old file's second name: put back only where nothing holds the name.
            struct stat now {};
            if (::lstat(target.c_str(), &now) != 0 && errno == ENOENT)
                (void)::rename(path.c_str(), target.c_str());
            else
                ::unlink(path.c_str());
        }
    }
}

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
}

bool CAtomicFile::Fail(std::string* pError, const std::string& what, int err) {
    if (pError) *pError = what + " '" + m_shown + "': " + ErrnoText(err);
    return false;
}

std::string CAtomicFile::Folder() const {
    return DirOf(m_target);
}

bool CAtomicFile::Open(const std::string& requested, std::string* pError) {
    Discard();
    m_shown = requested;
    m_existed = m_inPlace = m_withdrawn = m_installed = false;
    int err = 0;
    if (!FollowLinks(requested, &m_target, &err)) return Fail(pError, "cannot save", err);

    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            if (pError) *pError = "cannot save '" + requested + "': " + NodeKindText(st.st_mode);
            return false;
        }
        // Rename needs only the folder's write permission; the file's own is what counts.
        if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
            return Fail(pError, "cannot save", errno);
        m_existed = true;
        m_dev = st.st_dev;
        m_ino = st.st_ino;
        m_inPlace = st.st_nlink > 1;
    } else if (errno != ENOENT) {
        return Fail(pError, "cannot save", errno);
    }

    RemoveStale(m_target);
    const int fd = MakeTemp(TempPrefix(m_target, "tmp"), &m_temp);
    if (fd < 0) {
        m_temp.clear();
        return Fail(pError, "cannot create", errno);
    }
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
        const int copy = MakeTemp(TempPrefix(m_target, "old"), &m_backup);
        if (copy < 0) {
            m_backup.clear();
            return Fail(pError, "cannot save", errno);
        }
        const int from = OpenRetry(m_target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        const int e = from < 0 ? errno : CopyOver(from, copy);
        if (from >= 0) ::close(from);
        ::close(copy);
        if (e != 0) {
            ::unlink(m_backup.c_str());
            m_backup.clear();
            return Fail(pError, "cannot save", e);
        }
        SyncFolder(Folder());
        return true;
    }
    // A second name of the old file, to put it back if the set fails later. A file system
    // without hard links saves as before, only without the way back.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name;
        const int fd = MakeTemp(TempPrefix(m_target, "bak"), &name);
        if (fd < 0) break;
        ::close(fd);
        ::unlink(name.c_str());
        if (::link(m_target.c_str(), name.c_str()) == 0) {
            m_backup = name;
            break;
        }
        if (errno != EEXIST) break;
    }
    return true;
}

void CAtomicFile::Withdraw() {
    if (m_existed && !m_inPlace && !m_backup.empty() && ::unlink(m_target.c_str()) == 0)
        m_withdrawn = true;
}

bool CAtomicFile::Install(std::string* pError) {
    if (m_temp.empty()) {
        if (pError) *pError = "nothing to commit";
        return false;
    }
    if (!m_inPlace) {
        m_file.Close();
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
            return Fail(pError, "cannot write", errno);
        m_temp.clear();
        m_installed = true;
        return true;
    }
    // Written into the old file itself, so every name of it and its owner stay.
    const int to = OpenRetry(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (to < 0) return Fail(pError, "cannot write", errno);
    struct stat st {};
    if (::fstat(to, &st) != 0 || st.st_dev != m_dev || st.st_ino != m_ino) {
        ::close(to);
        return Fail(pError, "cannot write", ESTALE);
    }
    int e = CopyOver(m_file.m_fd, to);
    if (e != 0 && !m_backup.empty()) {
        const int from = OpenRetry(m_backup.c_str(), O_RDONLY | O_CLOEXEC);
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
        if (!m_backup.empty() && WriteBack(m_backup, m_target)) {
            ::unlink(m_backup.c_str());
            m_backup.clear();
        }
    } else if (!m_backup.empty()) {
        if (::rename(m_backup.c_str(), m_target.c_str()) == 0) m_backup.clear();
    } else if (!m_existed) {
        ::unlink(m_target.c_str());
    }
    m_installed = m_withdrawn = false;
}

void CAtomicFile::Finish() {
    m_file.Close();
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    if (!m_backup.empty()) ::unlink(m_backup.c_str());
    m_temp.clear();
    m_backup.clear();
    m_installed = m_withdrawn = false;
}

bool CAtomicFile::Commit(std::string* pError) {
    if (!Prepare(pError) || !Install(pError)) {
        Discard();
        return false;
    }
    Finish();
    SyncFolder(Folder());
    return true;
}

void CAtomicFile::Discard() {
    if (m_installed || m_withdrawn) Rollback();
    Finish();
}
