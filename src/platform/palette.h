// A logical palette: an ordered list of colours. The drawing layer maps it to its own type.
#pragma once

#include <vector>

#include "platform/bmp_headers.h"

class CPalette {
public:
    CPalette() = default;
    explicit CPalette(std::vector<PALETTEENTRY> entries) : m_entries(std::move(entries)) {}

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    const PALETTEENTRY& GetEntry(int i) const { return m_entries[static_cast<std::size_t>(i)]; }
    void ResizePalette(int n) { m_entries.resize(n > 0 ? static_cast<std::size_t>(n) : 0); }
    void SetEntry(int i, const PALETTEENTRY& e) { m_entries[static_cast<std::size_t>(i)] = e; }

private:
    std::vector<PALETTEENTRY> m_entries;
};
