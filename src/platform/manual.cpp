/*
 * Renders one ProgramManual in two forms, the plain --help text and a roff manual page, so both
 * say the same thing. For the page, text is split or joined into lines, passed through Markup,
 * which escapes it and sets options in bold, and then through TextLine, which guards the start of
 * the line. Escaping must happen exactly once and before any font change is added, as RoffText
 * would turn the backslash of an existing escape into a printed one.
 */
#include "platform/manual.h"

#include <cctype>
#include <cstddef>

namespace {

// The result has at least one element: an empty string gives one empty line, and "a\n" gives "a"
// and an empty line. HelpText relies on this when it takes element 0.
std::vector<std::string> SplitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = s.find('\n', pos);
        lines.push_back(s.substr(pos, end == std::string::npos ? end : end - pos));
        if (end == std::string::npos) return lines;
        pos = end + 1;
    }
}

// Used where roff expects a text to fill a single input line.
std::string JoinLines(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

bool IsOptionChar(char c) {
    // The cast is needed because isalnum is undefined for negative char values. Accepting '-'
    // keeps an option such as "--no-color" in one piece.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
}

// Escaped, with every "--option" in bold.
std::string Markup(const std::string& s) {
    std::string out;
    for (std::size_t k = 0; k < s.size();) {
        const bool bStart =
            k == 0 || s[k - 1] == ' ' || s[k - 1] == '[' || s[k - 1] == '(' || s[k - 1] == '|';
        // An option must follow a blank, a bracket, a bar or the start of the text, and have a
        // letter after its dashes. So "a--b" and a lone "--" stay plain, while in "[--out=FILE]"
        // only "--out" turns bold, because '=' ends it.
        if (bStart && s.compare(k, 2, "--") == 0 && k + 2 < s.size() &&
            std::isalpha(static_cast<unsigned char>(s[k + 2])) != 0) {
            std::size_t end = k + 2;
            while (end < s.size() && IsOptionChar(s[end]))
                ++end;
            out += "\\fB" + RoffText(s.substr(k, end - k)) + "\\fR";
            k = end;
        } else {
            out += RoffText(s.substr(k, 1));
            ++k;
        }
    }
    return out;
}

// A text line as roff input: a leading '.' or '\'' would read as a request.
std::string TextLine(const std::string& roff) {
    return (!roff.empty() && (roff[0] == '.' || roff[0] == '\'') ? "\\&" : "") + roff + "\n";
}

// Paragraphs separated by an empty line, each line kept as an input line (roff fills them);
// lines indented by two spaces are an example, shown as they are.
std::string Paragraphs(const std::string& text) {
    std::string out;
    bool bNewParagraph = false, bExample = false;
    for (const std::string& line : SplitLines(text)) {
        const bool bExampleLine = line.compare(0, 2, "  ") == 0;
        // The example has to be closed before an empty line is handled, or the paragraph break
        // would fall inside the unfilled, indented block.
        if (bExample && !bExampleLine) out += ".fi\n.RE\n";
        if (line.empty()) {
            // The break is only noted here and written before the next line with text, so several
            // empty lines give one .PP and trailing ones give none.
            bNewParagraph = true;
            bExample = false;
            continue;
        }
        if (bNewParagraph) out += ".PP\n";
        bNewParagraph = false;
        if (bExampleLine && !bExample) out += ".RS\n.nf\n";
        bExample = bExampleLine;
        out += TextLine(Markup(bExampleLine ? line.substr(2) : line));
    }
    // A text that ends within an example would otherwise leave filling off for the rest of the
    // page.
    if (bExample) out += ".fi\n.RE\n";
    return out;
}

// .TP takes the very next input line as the tag and what follows as its indented body. A line
// break inside the synopsis would push its remainder into the body, so it is joined first.
std::string Entries(const std::vector<ManualEntry>& entries) {
    std::string out;
    for (const ManualEntry& e : entries) {
        out += ".TP\n";
        std::string tag = "\\fB" + RoffText(e.name) + "\\fR";
        if (!e.synopsis.empty()) tag += " " + Markup(JoinLines(e.synopsis));
        out += TextLine(tag);
        out += TextLine(Markup(JoinLines(e.summary)));
    }
    return out;
}

std::string Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// A bare '-' may be typeset as a hyphen, which breaks options copied from the page, so it is
// written as a minus. A leading '.' or quote is left to TextLine, since only there is the start of
// the line known.
std::string RoffText(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string HelpText(const ProgramManual& m) {
    constexpr std::size_t kColumn = 33;
    std::string out;
    // Further usage lines are indented by seven blanks, the width of "usage: ".
    for (std::size_t k = 0; k < m.usage.size(); ++k)
        out += (k ? "       " : "usage: ") + m.usage[k] + "\n";
    for (const ManualEntry& e : m.entries) {
        const std::string head = "  " + e.name;
        const std::vector<std::string> synopsis = SplitLines(e.synopsis);
        std::vector<std::string> lines;
        for (std::size_t k = 0; k < synopsis.size(); ++k) {
            if (k == 0)
                lines.push_back(synopsis[0].empty() ? head : head + " " + synopsis[0]);
            else
                lines.push_back(std::string(head.size() + 1, ' ') + synopsis[k]);
        }
        const std::vector<std::string> summary = SplitLines(e.summary);
        std::size_t first = 0;
        // A one-line entry that leaves room has its summary beside it.
        if (lines.size() == 1 && lines[0].size() + 2 <= kColumn) {
            lines[0] += std::string(kColumn - lines[0].size(), ' ') + summary[0];
            first = 1;
        }
        for (std::size_t k = first; k < summary.size(); ++k)
            lines.push_back(std::string(kColumn, ' ') + summary[k]);
        for (const std::string& line : lines)
            out += line + "\n";
    }
    for (const std::string& note : m.notes)
        out += "  " + note + "\n";
    return out;
}

std::string ManualPage(const ProgramManual& m, const std::string& date) {
    std::string out = ".\\\" Written by " + m.program +
                      " from the description that its --help is written from.\n";
    out += ".TH " + RoffText(Upper(m.program)) + " 1 \"" + RoffText(date) + "\" \"" +
           RoffText(m.program + " " + m.version) + "\" \"User Commands\"\n";
    // Option names neither hyphenated nor stretched.
    out += ".nh\n.ad l\n";
    // The form "name \- title" is what whatis and apropos look for in this section.
    out += ".SH NAME\n" + RoffText(m.program) + " \\- " + RoffText(m.title) + "\n";
    out += ".SH SYNOPSIS\n";
    for (std::size_t k = 0; k < m.usage.size(); ++k) {
        // Without a break roff would run the usage lines together into one paragraph.
        if (k) out += ".br\n";
        const std::string& line = m.usage[k];
        // The program's name carries no dashes, so Markup would leave it plain; it is set bold
        // here and only the rest of the line goes through Markup.
        if (line.compare(0, m.program.size(), m.program) == 0)
            out += TextLine("\\fB" + RoffText(m.program) + "\\fR" +
                            Markup(line.substr(m.program.size())));
        else
            out += TextLine(Markup(line));
    }
    if (!m.description.empty()) out += ".SH DESCRIPTION\n" + Paragraphs(m.description);
    out += ".SH " + RoffText(m.entriesHeading) + "\n" + Entries(m.entries);
    if (!m.notes.empty()) {
        // Ends the indentation of the last entry, so the notes start at the normal margin.
        out += ".PP\n";
        for (const std::string& note : m.notes)
            out += TextLine(Markup(note));
    }
    for (const ManualSection& s : m.sections) {
        out += ".SH " + RoffText(s.heading) + "\n" + Paragraphs(s.text);
        if (!s.text.empty() && !s.entries.empty()) out += ".PP\n";
        out += Entries(s.entries);
    }
    return out;
}
