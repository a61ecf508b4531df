// A minimal document framework: the document base with its title, path and open and save
// steps, the archive that Serialize receives, and the set of files one save writes.
//
// Serialize reports a failure through the archive: Fail(message) has the base show the
// message, Abort() ends the step quietly (the user has been told or has cancelled). Either
// way the document's path and title stay as they were and a save renames nothing into place.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/wintypes.h"

// Enabling state of one command, as the update handlers set it.
struct CCmdUI {
    BOOL m_bEnabled = TRUE;
    void Enable(BOOL bOn = TRUE) { m_bEnabled = bOn; }
};

// The files of one save, each a CAtomicFile (see its rules). CommitAll puts them in place only
// when all were written, in the order they were added, and puts back what was there if one
// fails part way. The last file added marks a complete set: its old version is taken away
// before the first file goes in and its new one goes in last, so a set stopped half way
// (a kill, a power loss) shows it missing; saving the set again repairs it. The first file
// added takes the set's CSaveLock, so two saves of one set never mix.
class CSaveSet {
public:
    CSaveSet() = default;
    ~CSaveSet();  // discards whatever was not committed
    CSaveSet(const CSaveSet&) = delete;
    CSaveSet& operator=(const CSaveSet&) = delete;

    // Checks the target and opens the temporary file for path; null (with a reason naming
    // path) when the target is refused or the temporary file cannot be created.
    CFile* Add(const std::string& path, std::string* pError);
    // On failure returns false with the failing file's path and the reason; no target is then
    // changed and no temporary file is left.
    bool CommitAll(std::string* pFailedPath, std::string* pError);
    void DiscardAll();

    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    // The steps of CommitAll; on failure, the index of the file that failed.
    bool PrepareAll(std::size_t* pFailed, std::string* pError);
    bool InstallAll(std::size_t* pFailed, std::string* pError);
    void SyncFolders() const;

    CSaveLock m_lock;
    std::vector<std::unique_ptr<CAtomicFile>> m_files;
    std::vector<std::string> m_paths;
};

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1 };

    // strPathName is the file the archive stands for (the target of a save, not its
    // temporary file). pSaveSet, when given, receives the companion files of a save.
    CArchive(CFile* pFile, UINT nMode, std::string strPathName = {}, CSaveSet* pSaveSet = nullptr);

    BOOL IsLoading() const { return m_nMode == load; }
    BOOL IsStoring() const { return m_nMode == store; }
    CFile* GetFile() const { return m_pFile; }
    const std::string& GetPathName() const { return m_strPathName; }
    CSaveSet* GetSaveSet() const { return m_pSaveSet; }

    // Writes the string's bytes; a failed write marks the archive failed.
    void WriteString(const std::string& s);

    void Fail(const std::string& message);
    void Abort() { m_bAborted = true; }
    bool Failed() const { return m_bFailed; }
    bool Aborted() const { return m_bAborted; }
    bool Ok() const { return !m_bFailed && !m_bAborted; }
    const std::string& GetErrorMessage() const { return m_strError; }

private:
    CFile* m_pFile;
    UINT m_nMode;
    std::string m_strPathName;
    CSaveSet* m_pSaveSet;
    bool m_bFailed = false;
    bool m_bAborted = false;
    std::string m_strError;
};

class CDocument {
public:
    CDocument();
    virtual ~CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    virtual void Serialize(CArchive& ar) = 0;
    // Forgets the path name, restores the default title and calls DeleteContents.
    virtual BOOL OnNewDocument();
    virtual void DeleteContents() {}
    // Reads the file through Serialize; on success it becomes the document's path and title.
    virtual BOOL OnOpenDocument(const std::string& strPathName);
    // Writes the file and its companions through Serialize, all or nothing.
    virtual BOOL OnSaveDocument(const std::string& strPathName);

    const std::string& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const std::string& strTitle);
    const std::string& GetPathName() const { return m_strPathName; }
    // Resolves the path against the current directory; the title becomes its file name.
    virtual void SetPathName(const std::string& strPathName, BOOL bAddToMRU = TRUE);

    // Tells the views; the sender is not passed on, since nothing here needs it.
    void UpdateAllViews();

    // Hooks of the application: the recent-file list, the views and the window title.
    std::function<void(const std::string&)> m_onAddToRecentFiles;
    std::function<void()> m_onUpdateViews;
    std::function<void(const std::string&)> m_onTitleChanged;

    // The title of a document without a file.
    std::string m_strDefaultTitle;

    // The files the last successful save wrote, in the order they were written.
    std::vector<std::string> m_lastSavedFiles;

protected:
    std::string m_strTitle;
    std::string m_strPathName;
};

// The name of the running executable without directory and extension.
std::string ModuleBaseName();
// The part of a path after its last '/'.
std::string FileNameOf(const std::string& path);
// The part of a path up to and including its last '/'; empty without one.
std::string DirectoryOf(const std::string& path);
