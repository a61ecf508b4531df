// The commands' progress bar on stderr: "\rLABEL [####....]  42%", redrawn only when the
// percentage changes.
#pragma once

#include <string>

class StderrBar {
public:
    void Show(const std::string& label, int percent);
    // Clears the line, when anything was drawn.
    void Done();

private:
    int m_percent = -1;
    bool m_shown = false;
};
