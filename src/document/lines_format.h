// The found lines as text for files and the clipboard: CSV rows (with an optional file column
// first) and JSON objects. The finder returns records; every front end writes them through
// these, so the columns and decimals are the same everywhere ("." decimals in every locale).
#pragma once

#include <string>
#include <vector>

#include "engine/line_finder.h"
#include "platform/wintypes.h"

// The CSV's first columns, in order; then "segments" when segments were asked for, then
// kLinesCsvLast (new columns go there, so that the old ones keep their places).
inline constexpr const char* kLinesCsvHeader =
    "rank,angle_deg,offset_px,column,row,strength,angle_sd,offset_sd,x1,y1,x2,y2";
// darker_side: "+", "-" or "mixed" for edges, empty for lines; kind: dark, light or edge.
inline constexpr const char* kLinesCsvLast = "darker_side,kind";

// The header line (with its line break): "file," first when bFile, ",segments" after the
// first columns when bSegments, kLinesCsvLast at the end.
std::string LinesCsvHeader(bool bSegments, bool bFile = false);

// One row (with its line break). With segments, the column "segments" holds
// "x1 y1 x2 y2;..." for the line. pFile (may be null): the file column's value, quoted when
// it needs to be.
std::string LinesCsvRow(const FoundLine& line, bool bSegments, const std::string* pFile = nullptr);

// One CSV text for a list of lines: the header, then one row per line.
std::string FormatLinesCsv(const std::vector<FoundLine>& lines, bool bSegments);

// What to find as words: "dark", "light", "edges", comma-separated in that order.
std::string FindListText(int nFind);

// A JSON string. Bytes that are not UTF-8 become \udc80 .. \udcff, one per byte, so that a
// file name in any encoding comes back byte for byte (as Python's "surrogateescape" reads it).
std::string JsonString(const std::string& s);

// One picture's lines as a JSON object, each line of it prefixed by indent: the file, then
// either the error or the frame, the settings as used and the lines.
struct LinesJsonSource {
    std::string file;
    std::string error;  // empty when found
    CPoint origin, axis;
    const FindResult* pResult = nullptr;  // needed when there is no error
};
std::string LinesJsonObject(const LinesJsonSource& src, const std::string& indent);
