// Each command takes the arguments after its name and returns the process exit code:
// 0 on success, 2 on any failure (after one line on stderr saying what is wrong).
#pragma once

#include <string>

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

// One line on stderr, prefixed with the program's name; returns the failure exit code.
int CliFail(const std::string& message);

// Each command's option table without its targets, for the manual page and the shell
// completion; info and copy take no options.
CliOptionNames ConvertOptionNames();
CliOptionNames TransformOptionNames();
CliOptionNames InvertOptionNames();
CliOptionNames PowerOptionNames();
CliOptionNames ExtremeOptionNames();
CliOptionNames RunOptionNames();
CliOptionNames LinesOptionNames();
