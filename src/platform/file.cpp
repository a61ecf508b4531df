#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string ErrnoText(int err) {
    return std::strerror(err);
}

}  // namespace

CFile::~CFile() {
    CFile::Close();
}

bool CFile::Open(const std::string& path, UINT flags, std::string* pError) {
    Close();
    int oflags = O_CLOEXEC;
    if (flags & modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & modeCreate) oflags |= O_CREAT | O_TRUNC;
    int fd;
    do {
        fd = ::open(path.c_str(), oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (pError) *pError = "cannot open '" + path + "': " + ErrnoText(errno);
        return false;
    }
    struct stat st {};
    if (!(flags & (modeWrite | modeReadWrite)) && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (pError) *pError = "cannot open '" + path + "': Is a directory";
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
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

bool CAtomicFile::Open(const std::string& requested, std::string* pError) {
    Discard();
    // Saving over a link writes the file it points to, and a file that was there keeps its
    // permissions, as with an ordinary save.
    std::string path = requested;
    struct stat st {};
    bool existed = false;
    if (::lstat(requested.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(requested.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) existed = true;
    static std::atomic<unsigned> counter{0};
    // O_EXCL on a name of our own: the umask applies as to any new file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1));
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            if (pError) *pError = "cannot create '" + path + "': " + ErrnoText(errno);
            return false;
        }
        if (existed) (void)::fchmod(fd, st.st_mode & 07777);
        ::close(fd);
        if (!m_file.Open(temp, CFile::modeWrite, pError)) {
            ::unlink(temp.c_str());
            return false;
        }
        m_target = path;
        m_temp = temp;
        return true;
    }
    if (pError) *pError = "cannot create '" + path + "': no free temporary name";
    return false;
}

bool CAtomicFile::Commit(std::string* pError) {
    if (m_temp.empty()) {
        if (pError) *pError = "nothing to commit";
        return false;
    }
    if (!m_file.Flush()) {
        if (pError) *pError = m_file.GetLastError();
        Discard();
        return false;
    }
    m_file.Close();
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        if (pError) *pError = "cannot write '" + m_target + "': " + ErrnoText(errno);
        Discard();
        return false;
    }
    m_temp.clear();
    return true;
}

void CAtomicFile::Discard() {
    m_file.Close();
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}
