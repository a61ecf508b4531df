/*
 * Turns finder records into CSV and JSON text by appending to strings, without touching a file or
 * the document. Small helpers fix how numbers, CSV fields and JSON strings are written, and the
 * row and object builders call them for each value. Header and row are built separately, so both
 * must be given the same choice of segments and file column or the columns shift.
 */
#include "document/lines_format.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "platform/format.h"

namespace {

// Fixed decimals with "." whatever the locale.
std::string Number(double v, int nDecimals) {
    // Infinities also come out as "nan", so a CSV column has a single word for a value that is not
    // a number.
    if (!std::isfinite(v)) return "nan";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, nDecimals);
    return std::string(buf, r.ptr);
}

// JSON has no literal for NaN or infinity, hence null in place of the CSV's "nan".
std::string JsonNum(double v, int nDecimals) {
    return std::isfinite(v) ? Number(v, nDecimals) : "null";
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& s) {
    // Inside the quotes a quote is doubled: a"b,c becomes "a""b,c". A plain field is returned
    // unchanged.
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// The length of the well-formed UTF-8 sequence at s[i], or 0 when there is none there.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    // char may be signed, so bytes are compared as unsigned; otherwise 0xc3 could read as a
    // negative number and miss its range.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = at(i);
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xbf;  // the second byte's range
    if (c < 0x80) return 1;
    // 0xc0 and 0xc1 are left out because they could only begin an overlong form of an ASCII
    // character. The narrowed second-byte ranges below do the same for three and four bytes (0xe0,
    // 0xf0), and 0xf4 stops at U+10FFFF.
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        if (c == 0xe0) lo = 0xa0;
        if (c == 0xed) hi = 0x9f;  // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0) lo = 0x90;
        if (c == 0xf4) hi = 0x8f;
    } else {
        return 0;
    }
    // The length test comes first, so a sequence cut off by the end of the string is rejected
    // before its missing bytes are read.
    if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xbf) return 0;
    return n;
}

// The order here is the order of the words in the output.
constexpr std::pair<int, const char*> kFindWords[] = {
    {kFindDark, "dark"}, {kFindLight, "light"}, {kFindEdges, "edges"}};

}  // namespace

// kFindDark | kFindEdges gives "dark,edges"; with none of the three bits set the text is empty.
std::string FindListText(int nFind) {
    std::string out;
    for (const auto& [bit, word] : kFindWords)
        if (nFind & bit) out += (out.empty() ? "" : ",") + std::string(word);
    return out;
}

std::string LinesCsvHeader(bool bSegments, bool bFile) {
    std::string out = bFile ? "file," : "";
    out += kLinesCsvHeader;
    if (bSegments) out += ",segments";
    return out + ',' + kLinesCsvLast + '\n';
}

std::string LinesCsvRow(const FoundLine& l, bool bSegments, const std::string* pFile) {
    std::string out = pFile ? CsvField(*pFile) + ',' : std::string();
    out += std::to_string(l.nRank);
    // Each pair is a value and its number of decimals. The eleven pairs follow the rank in the
    // order of kLinesCsvHeader, so a change here needs the same change there.
    for (const auto& [v, n] : {std::pair{l.dAngle, 4},
                               {l.dOffset, 3},
                               {l.dColumn, 3},
                               {l.dRow, 3},
                               {l.dStrength, 2},
                               {l.dAngleSd, 5},
                               {l.dOffsetSd, 3},
                               {l.x1, 2},
                               {l.y1, 2},
                               {l.x2, 2},
                               {l.y2, 2}}) {
        out += ',';
        out += Number(v, n);
    }
    // The comma is written even when the line has no segments, which leaves an empty field and
    // keeps the last columns in place. Blanks and semicolons separate the numbers inside, so the
    // field needs no quotes.
    if (bSegments) {
        out += ',';
        for (std::size_t k = 0; k < l.segments.size(); ++k) {
            const LineSegment& g = l.segments[k];
            if (k) out += ';';
            out += Number(g.x1, 1) + ' ' + Number(g.y1, 1) + ' ' + Number(g.x2, 1) + ' ' +
                   Number(g.y2, 1);
        }
    }
    return out + ',' + DarkerSideName(l.darkerSide) + ',' + LineKindName(l.kind) + '\n';
}

std::string FormatLinesCsv(const std::vector<FoundLine>& lines, bool bSegments) {
    std::string out = LinesCsvHeader(bSegments);
    for (const FoundLine& l : lines)
        out += LinesCsvRow(l, bSegments);
    return out;
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        const std::size_t n = Utf8Length(s, i);
        if (n == 0) {
            out += FormatText("\\udc%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            ++i;
            continue;
        }
        // Quote, backslash and control characters are single bytes, so looking at the first byte
        // is enough; longer sequences are copied whole in the last branch.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += FormatText("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
            out.append(s, i, n);
        }
        i += n;
    }
    return out + '"';
}

namespace {

// A negative threshold is written as the word "auto". "light" is true only when light lines alone
// are sought: dark and light together give false, and "find" then tells the full choice. The two
// segment limits appear only when segments were asked for.
std::string JsonSettings(const LineFinderSettings& s) {
    std::string out =
        std::string("{\"method\": \"") + (s.transform.bHighPrecision ? "high" : "rough") +
        "\", \"step\": " + JsonNum(s.transform.dStep, 6) +
        ", \"line_width\": " + JsonNum(s.transform.dLineWidth, 6) +
        ", \"count\": " + std::to_string(s.nCount) +
        ", \"angle_step\": " + JsonNum(s.dAngleStep, 6) +
        ", \"min_angle\": " + JsonNum(s.dMinAngle, 6) +
        ", \"min_offset\": " + JsonNum(s.dMinOffset, 6) + ", \"threshold\": " +
        (s.dThreshold < 0 ? std::string("\"auto\"") : JsonNum(s.dThreshold, 6)) +
        ", \"light\": " + (s.nFind == kFindLight ? "true" : "false") + ", \"find\": \"" +
        FindListText(s.nFind) + "\"" + ", \"segments\": " + (s.bSegments ? "true" : "false");
    if (s.bSegments)
        out += ", \"min_length\": " + JsonNum(s.dMinLength, 6) +
               ", \"max_gap\": " + JsonNum(s.dMaxGap, 6);
    return out + "}";
}

std::string JsonLine(const FoundLine& l, bool bSegments) {
    std::string out =
        "{\"rank\": " + std::to_string(l.nRank) + ", \"angle_deg\": " + JsonNum(l.dAngle, 4) +
        ", \"offset_px\": " + JsonNum(l.dOffset, 3) + ", \"column\": " + JsonNum(l.dColumn, 3) +
        ", \"row\": " + JsonNum(l.dRow, 3) + ", \"strength\": " + JsonNum(l.dStrength, 2) +
        ", \"angle_sd\": " + JsonNum(l.dAngleSd, 5) +
        ", \"offset_sd\": " + JsonNum(l.dOffsetSd, 3) + ", \"x1\": " + JsonNum(l.x1, 2) +
        ", \"y1\": " + JsonNum(l.y1, 2) + ", \"x2\": " + JsonNum(l.x2, 2) +
        ", \"y2\": " + JsonNum(l.y2, 2);
    if (bSegments) {
        out += ", \"segments\": [";
        for (std::size_t q = 0; q < l.segments.size(); ++q) {
            const LineSegment& g = l.segments[q];
            out += (q ? ", " : "") + std::string("{\"x1\": ") + JsonNum(g.x1, 2) +
                   ", \"y1\": " + JsonNum(g.y1, 2) + ", \"x2\": " + JsonNum(g.x2, 2) +
                   ", \"y2\": " + JsonNum(g.y2, 2) + ", \"length\": " + JsonNum(g.dLength, 2) + "}";
        }
        out += "]";
    }
    out += ", \"kind\": \"" + std::string(LineKindName(l.kind)) + "\"";
    // The key is left out for other kinds, whereas the CSV row has to fill its column for each
    // line.
    if (l.kind == LineKind::kEdge)
        out += ", \"darker_side\": \"" + std::string(DarkerSideName(l.darkerSide)) + "\"";
    return out + "}";
}

}  // namespace

std::string LinesJsonObject(const LinesJsonSource& src, const std::string& indent) {
    std::string out = indent + "{\n";
    const std::string in = indent + "  ";
    out += in + "\"file\": " + JsonString(src.file) + ",\n";
    // A source without a result takes this branch even if its error text is empty, so pResult is
    // not dereferenced when null.
    if (!src.error.empty() || !src.pResult)
        return out + in + "\"error\": " + JsonString(src.error) + "\n" + indent + "}";
    // The settings come from the result, as the finder used them, while the frame's points come
    // from the source.
    const FindResult& r = *src.pResult;
    const LineFinderSettings& s = r.used;
    out += in +
           FormatText("\"frame\": {\"origin\": [%d, %d], \"axis\": [%d, %d], \"mode\": \"%s\"},\n",
                      src.origin.x, src.origin.y, src.axis.x, src.axis.y,
                      s.transform.nMode == 0 ? "intercept" : "distance");
    out += in + "\"settings\": " + JsonSettings(s) + ",\n" + in + "\"lines\": [";
    // Separators go in front of each item, so no comma trails the last one. An empty list closes
    // on the same line as "lines": [].
    for (std::size_t k = 0; k < r.lines.size(); ++k)
        out += (k ? ",\n" : "\n") + in + "  " + JsonLine(r.lines[k], s.bSegments);
    out += r.lines.empty() ? "]\n" : "\n" + in + "]\n";
    // No line break follows the closing brace, which lets the caller put a comma there.
    return out + indent + "}";
}
