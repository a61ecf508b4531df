// Ctrl-C for a whole command. main holds one scope around every command, so it is in place
// before the first file is opened: from then on SIGINT marks the command interrupted and stops
// the job whose stop word is watched, and the command writes nothing (CliInterrupted).
#pragma once

#include <atomic>
#include <csignal>
#include <string>

class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    static bool Interrupted();

    // While it lives, Ctrl-C sets the running job's stop word to 2 (at once when one came
    // already). A job's constructor clears its stop word, so Interrupted() is the record.
    class Watch {
    public:
        explicit Watch(std::atomic<int>* pStop);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
    };

private:
    struct sigaction m_previous {};
};

// "CMD: interrupted; nothing was written" on stderr; returns the exit code for it, 130.
int CliInterrupted(const std::string& cmd);
