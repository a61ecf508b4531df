// File access in the shape the image and document code expects: open, length, read, write.
// Failures are return values with a reason, never exceptions.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,  // create, or truncate an existing file
    };

    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Only regular files are opened: a FIFO, a device, a socket or a folder is refused
    // without waiting on it. On failure returns false and, when pError is given, a reason
    // such as "cannot open 'x.bmp': No such file or directory".
    bool Open(const std::string& path, UINT flags, std::string* pError = nullptr);
    virtual void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The descriptor of a file on disk; -1 for a file in memory.
    int Handle() const { return m_fd; }

    virtual std::uint64_t GetLength() const;
    virtual std::uint64_t GetPosition() const;
    // Reads up to n bytes; returns how many were read (fewer at the end of the file or on error).
    virtual UINT Read(void* pBuf, UINT n);
    // Writes all n bytes or returns false.
    virtual bool Write(const void* pBuf, UINT n);
    // Pushes written data to the disk.
    bool Flush();

    // The name the file goes by in messages.
    const std::string& GetFilePath() const { return m_path; }
    // Reason of the last failed Read or Write.
    const std::string& GetLastError() const { return m_lastError; }

protected:
    std::string m_lastError;

private:
    friend class CAtomicFile;
    void Attach(int fd, const std::string& name);

    int m_fd = -1;
    std::string m_path;
};

// A file in memory: what is written can be read back byte for byte.
class CMemFile : public CFile {
public:
    CMemFile() = default;
    explicit CMemFile(std::vector<BYTE> data) : m_data(std::move(data)) {}

    void Close() override {}
    std::uint64_t GetLength() const override { return m_data.size(); }
    std::uint64_t GetPosition() const override { return m_pos; }
    UINT Read(void* pBuf, UINT n) override;
    bool Write(const void* pBuf, UINT n) override;
    void SeekToBegin() { m_pos = 0; }

    const std::vector<BYTE>& Data() const { return m_data; }

private:
    std::vector<BYTE> m_data;
    std::size_t m_pos = 0;
};

// Writes a file under a temporary name beside its target and puts it in place on Commit, so
// a failed or abandoned write leaves whatever was there before untouched.
//
// Rules of a save:
// - a link at the target's name is followed only where the kernel's rule for shared folders
//   would follow it: in a folder that is sticky, or that its group or others may write, only a
//   link of the saver or of the folder's owner; any other is refused, naming it. A link the
//   kernel will not follow is never resolved by hand;
// - everything after that works on the open folder (openat, renameat, linkat, unlinkat,
//   fstatat without following links), so no name can be swapped between a check and its use;
// - a target that exists and is not a regular file, or that the user may not write, is
//   refused by Open, before anything is written;
// - the new file keeps the old one's mode, owner and group; where the owner or group cannot be
//   kept, or the file has other hard links, the new bytes are written into the old file itself,
//   with a copy of the old bytes kept beside it until the write has succeeded;
// - the data is on the disk before the rename, and the folder after it;
// - temporaries are named ".NAME.ortax-KIND-HOST-PID-XXXXXX" (KIND tmp, bak, old or log; HOST
//   this boot and PID namespace; a long NAME is cut and hashed) and made with O_EXCL and
//   O_NOFOLLOW. The log, mode 0600, lists the save's other temporaries and the device and inode
//   of its target. Open removes what a dead save of this boot and namespace left, and only
//   what its log lists, when the log and the file are regular files of the saver: any tmp,
//   and the bak and old of its own target when that is still the file they were taken from
//   (an old copy is first written back). Everything else is left alone, even as root;
// - messages name the target as the user gave it, never a temporary file.
class CAtomicFile {
public:
    CAtomicFile() = default;
    ~CAtomicFile();  // discards an uncommitted temporary file
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    bool Open(const std::string& path, std::string* pError = nullptr);
    CFile& File() { return m_file; }
    // Prepare, Install, Finish and the folder's sync. False (with a reason) when a step fails;
    // the temporary file is then removed and the target is as it was.
    bool Commit(std::string* pError = nullptr);
    void Discard();

    // The steps of Commit, for a set of files that land together.
    // The new bytes, and a way back to the old ones, on the disk.
    bool Prepare(std::string* pError);
    // Takes the old file's name away (it stays reachable for Rollback), so that a set stopped
    // before this file is in place shows it missing. Only where the way back is a link.
    void Withdraw();
    // The new bytes under the target's name; on failure the target is as it was.
    bool Install(std::string* pError);
    // After Install or Withdraw: the old bytes back under the target's name.
    void Rollback();
    // Drops the way back, the temporary file and the log.
    void Finish();

    // The file the save writes (links followed), and its folder ("" for the current one).
    std::string Target() const { return m_folder + m_name; }
    const std::string& Folder() const { return m_folder; }
    // Makes the folder's entries durable.
    void SyncFolder() const;
    // Device and inode of an existing target, to tell two names of one file apart.
    bool Existed() const { return m_existed; }
    dev_t Device() const { return m_dev; }
    ino_t Inode() const { return m_ino; }

private:
    bool Fail(std::string* pError, const std::string& what, int err);
    // A new temporary of this kind, listed in the log first; -1 with errno set on failure.
    int MakeTemp(const char* kind, std::string* pName);
    void Unlink(std::string* pName);
    void CloseFolder();

    CFile m_file;
    std::string m_shown;   // the name messages give
    std::string m_folder;  // the target's folder, links followed ("" or ending in '/')
    std::string m_name;    // the target's name in it
    int m_dirFd = -1;
    int m_logFd = -1;
    std::string m_log;     // the save's log
    std::string m_temp;    // the new bytes until Install
    std::string m_backup;  // bak link or old copy; empty when there is no way back
    bool m_existed = false;
    bool m_inPlace = false;
    bool m_withdrawn = false;
    bool m_installed = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    ino_t m_tempIno = 0;
};

// Saves of one set (one folder, one base name: the name up to its first '.') exclude each
// other: an advisory lock (flock) on ".BASE.ortax-lock" in the folder. A second save waits up
// to a few seconds, saying so once through the wait notice, then fails. The lock file is
// removed on release where it can be; one left behind is empty and harmless.
class CSaveLock {
public:
    CSaveLock() = default;
    ~CSaveLock() { Release(); }
    CSaveLock(const CSaveLock&) = delete;
    CSaveLock& operator=(const CSaveLock&) = delete;

    // The lock of the set that path belongs to; false with a reason naming path.
    bool Acquire(const std::string& path, std::string* pError = nullptr);
    void Release();
    bool Held() const { return m_fd >= 0; }

    // How long a second save waits, in milliseconds (5000).
    static void SetWaitMs(int ms);

private:
    int m_dirFd = -1;
    int m_fd = -1;
    std::string m_name;
};

// Where a save that waits for another says so; by default a line on stderr.
using SaveWaitNotice = void (*)(const std::string& text);
SaveWaitNotice SetSaveWaitNotice(SaveWaitNotice notice);

// What a temporary's name says of where its PID lives: this boot and this PID namespace.
const std::string& SaveHostTag();

// The set a file name belongs to: its name up to the first '.', or the whole name without one.
std::string SaveSetBaseName(const std::string& fileName);

// Makes the entries of a folder ("" for the current one) durable.
void SyncFolder(const std::string& folder);
// The kind of a node that is not a regular file, for messages: "is a named pipe (FIFO)".
std::string NodeKindText(mode_t mode);
