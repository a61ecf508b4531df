/*
 * Opens and saves documents through Serialize, with a save written to temporary files first and
 * put in place only at the end. OnSaveDocument adds the main file to a CSaveSet, hands the set to
 * the archive so Serialize can add companions, and commits only while the archive is still Ok.
 * CSaveSet keeps one lock and one file list across Add, CommitAll and DiscardAll. Opening and
 * saving both change path and title last, after the steps that can fail.
 */
#include "platform/document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/message_box.h"

CSaveSet::~CSaveSet() {
    DiscardAll();
}

CFile* CSaveSet::Add(const std::string& path, std::string* pError) {
    // The first file names the set; the lock is held until the set is committed or discarded.
    if (!m_lock.Held() && !m_lock.Acquire(path, pError)) return nullptr;
    auto file = std::make_unique<CAtomicFile>();
    if (!file->Open(path, pError)) return nullptr;
    // Two names of one file in a set would leave whichever came last.
    for (const auto& f : m_files) {
        // Device and inode catch one file reached under two names, such as hard links. They are
        // compared only when both targets exist; two new files can be told apart by target alone.
        if (f->Target() == file->Target() ||
            (f->Existed() && file->Existed() && f->Device() == file->Device() &&
             f->Inode() == file->Inode())) {
            if (pError) *pError = "'" + path + "' is the same file as another file of this save";
            return nullptr;
        }
    }
    m_files.push_back(std::move(file));
    m_paths.push_back(path);
    // The CAtomicFile lives behind a unique_ptr, so later Adds may grow the vector without moving
    // it. The pointer is good until CommitAll or DiscardAll clears the list.
    return &m_files.back()->File();
}

bool CSaveSet::PrepareAll(std::size_t* pFailed, std::string* pError) {
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i]->Prepare(pError)) {
            *pFailed = i;
            return false;
        }
    }
    return true;
}

bool CSaveSet::InstallAll(std::size_t* pFailed, std::string* pError) {
    // The last file marks a whole set: its old version goes first and its new one comes last.
    if (m_files.size() > 1) m_files.back()->Withdraw();
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i]->Install(pError)) {
            *pFailed = i;
            // Rollback goes to every file, not just those before the failed one, because the last
            // file was withdrawn before the loop began. With A, B, C and a failure at B, C needs
            // its old version back too.
            for (auto& f : m_files)
                f->Rollback();
            return false;
        }
    }
    return true;
}

// Syncs each distinct folder once, through the first file found in it: two files in /a and one in
// /b give two syncs.
void CSaveSet::SyncFolders() const {
    std::vector<std::string> folders;
    for (const auto& f : m_files) {
        if (std::find(folders.begin(), folders.end(), f->Folder()) != folders.end()) continue;
        folders.push_back(f->Folder());
        f->SyncFolder();
    }
}

bool CSaveSet::CommitAll(std::string* pFailedPath, std::string* pError) {
    // The lock can be held with no files, since Add takes it before opening, so it is released
    // here too.
    if (m_files.empty()) {
        m_lock.Release();
        return true;
    }
    std::size_t failed = 0;
    std::string why;
    if (!PrepareAll(&failed, &why) || !InstallAll(&failed, &why)) {
        if (pFailedPath) *pFailedPath = m_paths[failed];
        if (pError) *pError = why;
        DiscardAll();
        SyncFolders();
        return false;
    }
    for (auto& f : m_files)
        f->Finish();
    // Must come before the clear, as the folders are read from m_files.
    SyncFolders();
    m_files.clear();
    m_lock.Release();
    return true;
}

void CSaveSet::DiscardAll() {
    for (auto& f : m_files)
        f->Discard();
    m_files.clear();
    m_lock.Release();
}

CArchive::CArchive(CFile* pFile, UINT nMode, std::string strPathName, CSaveSet* pSaveSet)
    : m_pFile(pFile), m_nMode(nMode), m_strPathName(std::move(strPathName)), m_pSaveSet(pSaveSet) {}

void CArchive::WriteString(const std::string& s) {
    if (m_bFailed || s.empty()) return;
    if (!m_pFile->Write(s.data(), static_cast<UINT>(s.size()))) Fail(m_pFile->GetLastError());
}

void CArchive::Fail(const std::string& message) {
    if (m_bFailed) return;  // the first failure is the one to report
    m_bFailed = true;
    m_strError = message;
}

CDocument::CDocument() : m_strDefaultTitle("無題"), m_strTitle(m_strDefaultTitle) {}

BOOL CDocument::OnNewDocument() {
    m_strPathName.clear();
    SetTitle(m_strDefaultTitle);
    // Runs after the reset, so an override already sees an unnamed document.
    DeleteContents();
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const std::string& strPathName) {
    CFile file;
    std::string error;
    if (!file.Open(strPathName, CFile::modeRead, &error)) {
        AfxMessageBox("ファイルを開けません。\n" + error, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    CArchive ar(&file, CArchive::load, strPathName);
    Serialize(ar);
    file.Close();
    if (ar.Failed()) AfxMessageBox(ar.GetErrorMessage(), MB_OK | MB_ICONEXCLAMATION);
    if (!ar.Ok()) return FALSE;
    SetPathName(strPathName, TRUE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const std::string& strPathName) {
    CSaveSet files;
    std::string error;
    CFile* pFile = files.Add(strPathName, &error);
    if (!pFile) {
        AfxMessageBox("ファイルを保存できません: " + strPathName + "\n" + error,
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    CArchive ar(pFile, CArchive::store, strPathName, &files);
    Serialize(ar);
    if (ar.Failed()) AfxMessageBox(ar.GetErrorMessage(), MB_OK | MB_ICONEXCLAMATION);
    if (!ar.Ok()) return FALSE;  // the set's destructor removes the temporary files
    // Taken after Serialize, so it includes the companions added through the archive.
    const std::vector<std::string> paths = files.Paths();
    std::string failedPath;
    if (!files.CommitAll(&failedPath, &error)) {
        AfxMessageBox("ファイルを保存できません: " + failedPath + "\n" + error,
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_lastSavedFiles = paths;
    SetPathName(strPathName, TRUE);
    return TRUE;
}

void CDocument::SetTitle(const std::string& strTitle) {
    m_strTitle = strTitle;
    if (m_onTitleChanged) m_onTitleChanged(m_strTitle);
}

void CDocument::SetPathName(const std::string& strPathName, BOOL bAddToMRU) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(strPathName, ec);
    // Normalising is textual and follows no symbolic links: "../a.bmp" in /work/img becomes
    // /work/a.bmp. If the current directory cannot be resolved, the path is kept as given.
    m_strPathName = ec ? strPathName : p.lexically_normal().string();
    SetTitle(FileNameOf(m_strPathName));
    if (bAddToMRU && m_onAddToRecentFiles) m_onAddToRecentFiles(m_strPathName);
}

void CDocument::UpdateAllViews() {
    if (m_onUpdateViews) m_onUpdateViews();
}

std::string ModuleBaseName() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "ortax";
    // Only the last extension goes: "tool.v2.bin" gives "tool.v2".
    return exe.stem().string();
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Keeps the slash, so DirectoryOf plus FileNameOf gives the path back: "/a/" and "b.bmp".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
