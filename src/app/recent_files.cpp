/*
 * Keeps a bounded list of paths in memory, newest first, and moves it to and from QSettings.
 * ReadList and WriteList replace the whole list on their side, while Add and Remove change memory
 * alone, so a change lasts beyond the run only after WriteList. Menu texts are built from the
 * entries on demand, with long paths shortened by AbbreviateName.
 */
#include "app/recent_files.h"

#include <QSettings>
#include <QString>
#include <algorithm>
#include <filesystem>

#include "app/resources.h"
#include "platform/document.h"

namespace {

// Indexes count from 0 and keys from 1: index 0 is "Recent File List/File1".
QString EntryKey(int n) {
    return QStringLiteral("%1/File%2").arg(QString::fromUtf8(kRecentFileSection)).arg(n + 1);
}

// Characters rather than bytes, so a Japanese name is not cut inside a character.
int Length(const std::string& s) {
    // QString counts UTF-16 units, so a kana counts as one although it takes three bytes in UTF-8.
    return static_cast<int>(QString::fromStdString(s).size());
}

}  // namespace

CRecentFileList::CRecentFileList(int nSize) : m_nSize(nSize) {}

void CRecentFileList::ReadList() {
    QSettings settings(QString::fromUtf8(kSettingsOrganization),
                       QString::fromUtf8(kSettingsApplication));
    m_entries.clear();
    for (int i = 0; i < m_nSize; ++i) {
        const std::string path = settings.value(EntryKey(i)).toString().toStdString();
        // A file that has gone since is not offered.
        std::error_code ec;
        // The error_code overload reports a failed check as false instead of throwing. Skipped
        // entries leave no gap: if File2 is gone, File3 becomes the second entry.
        if (!path.empty() && std::filesystem::is_regular_file(path, ec) &&
            std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end())
            m_entries.push_back(path);
    }
}

void CRecentFileList::WriteList() const {
    QSettings settings(QString::fromUtf8(kSettingsOrganization),
                       QString::fromUtf8(kSettingsApplication));
    // The section is emptied first; otherwise a list that shrank from four entries to two would
    // leave the old File3 and File4 behind.
    settings.remove(QString::fromUtf8(kRecentFileSection));
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i)
        settings.setValue(EntryKey(i),
                          QString::fromStdString(m_entries[static_cast<std::size_t>(i)]));
    settings.sync();
}

void CRecentFileList::Add(const std::string& strPathName) {
    if (strPathName.empty()) return;
    // With size 4, adding c to a, b, c, d gives c, a, b, d; adding e to that drops d.
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), strPathName), m_entries.end());
    m_entries.insert(m_entries.begin(), strPathName);
    if (static_cast<int>(m_entries.size()) > m_nSize)
        m_entries.resize(static_cast<std::size_t>(m_nSize));
}

void CRecentFileList::Remove(int nIndex) {
    if (nIndex >= 0 && nIndex < static_cast<int>(m_entries.size()))
        m_entries.erase(m_entries.begin() + nIndex);
}

std::string CRecentFileList::GetDisplayName(int nIndex) const {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_entries.size())) return {};
    const std::string& path = m_entries[static_cast<std::size_t>(nIndex)];
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    std::string name =
        !ec && DirectoryOf(path) == cwd + "/" ? FileNameOf(path) : AbbreviateName(path, 30);
    // A '&' in the name is a character, not a mnemonic.
    std::string escaped;
    // Doubling comes after the shortening, so the extra '&' doesn't count towards the 30
    // characters.
    for (char c : name) {
        if (c == '&') escaped += '&';
        escaped += c;
    }
    return "&" + std::to_string(nIndex + 1) + " " + escaped;
}

std::string AbbreviateName(const std::string& strPath, int nMaxLength) {
    if (Length(strPath) <= nMaxLength) return strPath;
    const std::string file = FileNameOf(strPath);
    const std::string dir = DirectoryOf(strPath);
    // The first folder stays, then "...", then as many of the last folders as fit.
    const std::size_t firstEnd = dir.find('/', 1);
    const std::string head =
        firstEnd == std::string::npos ? std::string() : dir.substr(0, firstEnd + 1);
    std::string tail = file;
    std::string rest = dir.substr(head.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    while (!rest.empty()) {
        const std::size_t slash = rest.rfind('/');
        const std::string part = rest.substr(slash == std::string::npos ? 0 : slash + 1);
        const std::string longer = part + "/" + tail;
        // The 4 is the length of ".../". With a limit of 30,
        // "/home/user/pictures/scans/sample.bmp" has the head "/home/"; "scans/sample.bmp" fits (6
        // + 4 + 16 = 26), adding "pictures/" makes 35 and stops the loop, and the result is
        // "/home/.../scans/sample.bmp".
        if (Length(head) + 4 + Length(longer) > nMaxLength) break;
        tail = longer;
        rest = slash == std::string::npos ? std::string() : rest.substr(0, slash);
    }
    if (rest.empty()) return head + tail;
    // When even the head and the dots leave too little room, the file name stands alone, uncut
    // even if it is longer than the limit.
    if (Length(head) + 4 + Length(tail) > nMaxLength) return file;
    return head + ".../" + tail;
}
