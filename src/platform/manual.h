// A program's --help text and its manual page, both written from one description, so that the
// manual says what the help says.
#pragma once

#include <string>
#include <vector>

// One command or option: a line of the help's list, a tagged paragraph of the manual.
struct ManualEntry {
    std::string name;      // "lines", "--lang"
    std::string synopsis;  // what follows the name, "IN... [--count N]"; '\n' breaks the line
    std::string summary;   // what it does; '\n' breaks the line in the help
};

// A section of the manual only, of paragraphs (separated by "\n\n") and then entries.
struct ManualSection {
    std::string heading;  // "EXIT STATUS"
    std::string text;
    std::vector<ManualEntry> entries;
};

struct ProgramManual {
    std::string program;  // "ortax-cli"
    std::string version;
    std::string title;                    // the manual's NAME line after the dash
    std::vector<std::string> usage;       // the synopsis lines, each starting with the program
    std::string description;              // the manual's DESCRIPTION, paragraphs
    std::string entriesHeading;           // "COMMANDS"
    std::vector<ManualEntry> entries;     // the help's list
    std::vector<std::string> notes;       // the help's closing lines, one paragraph in the manual
    std::vector<ManualSection> sections;  // after the entries, in the manual only
};

// "usage: ...", the entries with their summaries from column 33, then the notes.
std::string HelpText(const ProgramManual& m);
// The manual page in roff (man macros), section 1, dated date ("2026-12-19").
std::string ManualPage(const ProgramManual& m, const std::string& date);
// s with roff's special characters escaped, every '-' a minus sign as options want.
std::string RoffText(const std::string& s);
