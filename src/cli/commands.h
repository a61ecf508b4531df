// ortax-cli's commands. Each takes the arguments after its name and returns the process exit
// code: 0 on success, 2 on any failure (after one line on stderr saying what is wrong).
//
// Commands() is the one list of them: main dispatches by it, and the overview (--help), the
// manual page, the shell completion, each command's --help and its usage line in an error are
// written from it and from the commands' option rows.
#pragma once

#include <string>
#include <vector>

#include "frontend/cli_options.h"

int RunInfo(const CliArgs& args);
int RunCopy(const CliArgs& args);
int RunConvert(const CliArgs& args);
int RunTransform(const CliArgs& args);
int RunInvert(const CliArgs& args);
int RunPower(const CliArgs& args);
int RunExtreme(const CliArgs& args);
int RunRun(const CliArgs& args);
int RunLines(const CliArgs& args);

// The option rows of the commands that have a table, on targets of their own (for the usage
// and the help; the commands parse into theirs).
CliOptions ConvertRows();
CliOptions TransformRows();
CliOptions InvertRows();
CliOptions PowerRows();
CliOptions ExtremeRows();
CliOptions RunRows();
CliOptions LinesRows();

struct CliCommand {
    const char* name;
    int (*run)(const CliArgs& args);
    const char* positional;  // "IN OUT", before the options in the usage line
    CliOptions (*rows)();    // null: no options
    const char* tail;        // after the options, e.g. "[STEP...]"
    std::string summary;     // what it does, one line or a few
};
const std::vector<CliCommand>& Commands();
// The command of that name, or null.
const CliCommand* FindCommand(const std::string& name);
// "usage: ortax-cli NAME ..." on one line, from the command's rows.
std::string CommandUsage(const CliCommand& c);
std::string CommandUsage(const std::string& name);
// The usage wrapped, the summary and one line per option: what NAME --help prints.
std::string CommandHelp(const CliCommand& c);
// The options that may stand before or after any command (--max-pixels), into *pImport.
CliOptions GlobalRows(ImportOptions* pImport);

// One line on stderr, prefixed with the program's name; returns the failure exit code.
int CliFail(const std::string& message);
