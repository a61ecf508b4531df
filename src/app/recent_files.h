// The recent-file list: the last files opened or saved, newest first, kept in the settings
// so that it outlives the program.
#pragma once

#include <string>
#include <vector>

class CRecentFileList {
public:
    explicit CRecentFileList(int nSize);

    // Reads and writes the entries File1..FileN of the list's settings section.
    void ReadList();
    void WriteList() const;

    // Puts the path first, removing an older entry of the same path and the oldest one
    // beyond the list's size.
    void Add(const std::string& strPathName);
    void Remove(int nIndex);

    int GetSize() const { return m_nSize; }
    const std::vector<std::string>& Entries() const { return m_entries; }
    // The text of the menu item for entry nIndex: "&1 name", the name shortened when long and
    // without its folder when it lies in the current one.
    std::string GetDisplayName(int nIndex) const;

private:
    int m_nSize;
    std::vector<std::string> m_entries;
};

// A path shortened to at most nMaxLength characters by leaving out folders in the middle;
// the file name itself is always kept whole.
std::string AbbreviateName(const std::string& strPath, int nMaxLength);
