// The help text and the manual page written from one description.
#include "platform/manual.h"

#include <gtest/gtest.h>

namespace {

// The odd details in this sample each trigger a layout rule that the tests look for: line breaks
// inside arguments and text, an entry without arguments, and a section with entries of its own.
ProgramManual Sample() {
    ProgramManual m;
    m.program = "tool";
    m.version = "1.2.3.4";
    m.title = "do things";
    m.usage = {"tool [--all] COMMAND", "tool --help"};
    // The blank line separates paragraphs, the indented line becomes an example block, and the
    // leading dot would be read as a roff request if left bare.
    m.description = "First paragraph,\n.on two lines.\n\nSecond one:\n  tool go --fast\n";
    m.entriesHeading = "COMMANDS";
    m.entries = {
        {"go", "IN [--fast]", "go somewhere"},
        {"stop", "IN OUT (--origin X,Y | --auto-axis)\n[--step S]", "stop it\nfor good"},
        {"a-very-long-command-name", "", "wide"},
    };
    m.notes = {"A note with - a dash."};
    m.sections = {{"SEE ALSO", "other(1)", {{"--x", "N", "an option"}}}};
    return m;
}

TEST(ManualTest, HelpTextLaysOutTheEntries) {
    // Texts start at column 33. The head of "go" takes 16 characters and is padded by 17 spaces;
    // the head of "stop" is too long, so its text begins on a line of its own. The description and
    // the extra sections do not appear here.
    EXPECT_EQ(HelpText(Sample()),
              "usage: tool [--all] COMMAND\n"
              "       tool --help\n"
              "  go IN [--fast]                 go somewhere\n"
              "  stop IN OUT (--origin X,Y | --auto-axis)\n"
              "       [--step S]\n"
              "                                 stop it\n"
              "                                 for good\n"
              "  a-very-long-command-name       wide\n"
              "  A note with - a dash.\n");
}

TEST(ManualTest, ManualPageEscapesAndMarksUp) {
    // The date is passed in, so the page does not depend on the day of the run. Only fragments are
    // searched for, which leaves their order unchecked.
    const std::string page = ManualPage(Sample(), "2026-01-02");
    for (const char* expected : {
             ".TH TOOL 1 \"2026\\-01\\-02\" \"tool 1.2.3.4\" \"User Commands\"\n",
             ".SH NAME\ntool \\- do things\n",
             ".SH SYNOPSIS\n\\fBtool\\fR [\\fB\\-\\-all\\fR] COMMAND\n.br\n",
             // A text line starting with '.' is not a request.
             "First paragraph,\n\\&.on two lines.\n.PP\nSecond one:\n.RS\n.nf\n"
             "tool go \\fB\\-\\-fast\\fR\n.fi\n.RE\n",
             ".TP\n\\fBgo\\fR IN [\\fB\\-\\-fast\\fR]\ngo somewhere\n",
             ".TP\n\\fBstop\\fR IN OUT (\\fB\\-\\-origin\\fR X,Y | \\fB\\-\\-auto\\-axis\\fR) "
             "[\\fB\\-\\-step\\fR S]\nstop it for good\n",
             ".PP\nA note with \\- a dash.\n",
             ".SH SEE ALSO\nother(1)\n.PP\n.TP\n\\fB\\-\\-x\\fR N\nan option\n",
         })
        EXPECT_NE(page.find(expected), std::string::npos) << expected << "\nin\n" << page;
    // Backslashes must be escaped before or together with hyphens; done afterwards, the backslash
    // of a new \- would be escaped again.
    EXPECT_EQ(RoffText("a\\b-c"), "a\\eb\\-c");
}

}  // namespace
