// File access in the shape the image and document code expects: open, length, read, write.
// Failures are return values with a reason, never exceptions.
#pragma once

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

    // On failure returns false and, when pError is given, a reason such as
    // "cannot open 'x.bmp': No such file or directory".
    bool Open(const std::string& path, UINT flags, std::string* pError = nullptr);
    virtual void Close();
    bool IsOpen() const { return m_fd >= 0; }

    virtual std::uint64_t GetLength() const;
    virtual std::uint64_t GetPosition() const;
    // Reads up to n bytes; returns how many were read (fewer at the end of the file or on error).
    virtual UINT Read(void* pBuf, UINT n);
    // Writes all n bytes or returns false.
    virtual bool Write(const void* pBuf, UINT n);
    // Pushes written data to the disk.
    bool Flush();

    const std::string& GetFilePath() const { return m_path; }
    // Reason of the last failed Read or Write.
    const std::string& GetLastError() const { return m_lastError; }

protected:
    std::string m_lastError;

private:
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

// Writes a file under a temporary name in the target's folder and renames it into place on
// Commit, so a failed or abandoned write leaves whatever was there before untouched.
class CAtomicFile {
public:
    CAtomicFile() = default;
    ~CAtomicFile();  // discards an uncommitted temporary file
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    bool Open(const std::string& path, std::string* pError = nullptr);
    CFile& File() { return m_file; }
    // Flushes, closes and renames over the target. False (with a reason) when any step fails;
    // the temporary file is then removed and the target is as it was.
    bool Commit(std::string* pError = nullptr);
    void Discard();

private:
    CFile m_file;
    std::string m_target;
    std::string m_temp;
};
