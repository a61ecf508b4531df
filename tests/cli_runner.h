// Runs ortax-cli as a user would, for the tests of its commands. The binary's path comes from
// the ORTAX_CLI compile definition.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

struct CliRun {
    int code = -1;    // exit status, -1 when it did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// A path quoted for the shell.
inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `ortax-cli ARGS`, ARGS as a shell would split them.
inline CliRun RunCli(const std::string& args) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path errFile =
        std::filesystem::temp_directory_path() / ("ortax-cli-stderr-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(counter.fetch_add(1)));
    const std::string cmd =
        std::string(ORTAX_CLI) + " " + args + " 2>" + ShellQuote(errFile.string());
    CliRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), p))
        r.out += buf.data();
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE* e = std::fopen(errFile.c_str(), "r")) {
        while (std::fgets(buf.data(), buf.size(), e))
            r.err += buf.data();
        std::fclose(e);
    }
    std::filesystem::remove(errFile);
    return r;
}
