#include "platform/document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/message_box.h"

namespace {

// Where a rename onto path really lands: the file a link points to, as CAtomicFile does.
std::string ResolvedTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string r = real;
            std::free(real);
            return r;
        }
    }
    return path;
}

}  // namespace

CSaveSet::~CSaveSet() {
    DiscardAll();
}

CFile* CSaveSet::Add(const std::string& path, std::string* pError) {
    auto file = std::make_unique<CAtomicFile>();
    if (!file->Open(path, pError)) return nullptr;
    m_files.push_back(std::move(file));
    m_paths.push_back(path);
    return &m_files.back()->File();
}

bool CSaveSet::CommitAll(std::string* pFailedPath, std::string* pError) {
    // Push every file to the disk first, so that only renames remain.
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i]->File().Flush()) {
            if (pFailedPath) *pFailedPath = m_paths[i];
            if (pError) *pError = m_files[i]->File().GetLastError();
            DiscardAll();
            return false;
        }
    }
    // Keep a second name for every file about to be replaced, to put it back on a failure.
    struct Backup {
        std::string target;
        std::string backup;  // empty: no second name was made
        bool existed = false;
    };
    std::vector<Backup> backups;
    bool ok = true;
    std::size_t failed = 0;
    std::string why;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        Backup b{ResolvedTarget(m_paths[i]), {}};
        struct stat st {};
        if (::stat(b.target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            b.existed = true;
            b.backup = b.target + ".bak-" + std::to_string(::getpid()) + "-" + std::to_string(i);
            // A file system without hard links saves as before, only without the way back.
            if (::link(b.target.c_str(), b.backup.c_str()) != 0) b.backup.clear();
        }
        backups.push_back(b);
    }
    {
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (!m_files[i]->Commit(&why)) {
                ok = false;
                failed = i;
                // Put back every file renamed before this one.
                for (std::size_t k = 0; k < i; ++k) {
                    if (!backups[k].backup.empty())
                        ::rename(backups[k].backup.c_str(), backups[k].target.c_str());
                    else if (!backups[k].existed)
                        ::unlink(backups[k].target.c_str());
                    backups[k].backup.clear();
                }
                break;
            }
        }
    }
    for (const Backup& b : backups)
        if (!b.backup.empty()) ::unlink(b.backup.c_str());
    if (!ok) {
        if (pFailedPath) *pFailedPath = m_paths[failed];
        if (pError) *pError = why;
        DiscardAll();
        return false;
    }
    m_files.clear();
    return true;
}

void CSaveSet::DiscardAll() {
    for (auto& f : m_files)
        f->Discard();
    m_files.clear();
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
    return exe.stem().string();
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
