/*
 * Draws a text bar that overwrites its own line on stderr, then erases it.
 */
#include "cli/progress_bar.h"

#include <cstdio>

void StderrBar::Show(const std::string& label, int percent) {
    if (percent == m_percent) return;
    m_percent = percent;
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    // At 42 percent, 42 * 40 / 100 = 16 cells are filled.
    for (int k = 0; k < kWidth; ++k)
        bar[k] = k < percent * kWidth / 100 ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%", label.c_str(), bar, percent);
    std::fflush(stderr);
    m_shown = true;
}

void StderrBar::Done() {
    if (m_shown) std::fputs("\r\033[K", stderr);
}
