// The line finder: every line of a picture at once, with sub-pixel angle and offset.
//
// Kinds: thin dark lines, thin light lines and edges (straight boundaries between a darker and
// a lighter side, whose polarity may change along them). Each kind has its own picture: the
// darkness, the lightness, and for edges the magnitude of the darkness's gradient, where an
// edge is a ridge. On each, the finder computes its own line means over a grid that covers
// every line crossing the picture (a half-turn of angles plus a margin at both ends, offsets
// to the farthest corner), picks the peaks, refines each peak exactly and fits a quadratic
// around it. A candidate is kept only where it is supported along its length: darker (lighter)
// than both sides of it, or, for an edge, one side darker than the other, over a run at least
// the shortest segment long; so chords across blobs, gradients and dark corners go.
//
// Threads: FindLines runs on nThreads threads (<= 0: every core); the lines do not depend on
// it. The caller must not touch the original until it returns. The stop word may be set from any
// thread (or a signal handler) at any time; the run then ends at its next checkpoint.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "engine/line_transform.h"
#include "engine/transform_progress.h"
#include "image/dib.h"
#include "platform/wintypes.h"

// What to find, as bits of LineFinderSettings::nFind.
enum : int {
    kFindDark = 1,   // lines darker than beside them
    kFindLight = 2,  // lines lighter than beside them
    kFindEdges = 4,  // straight boundaries between a darker and a lighter side
};

struct LineFinderSettings {
    // The transform's own settings: mode (0 angle and Y intercept, else distance), method
    // (0 rough, else high precision), step and line width.
    TransformParams transform;

    int nFind = kFindDark;  // what to find: kFind* bits, at least one
    bool bLight = false;    // the older way to ask for light lines: nFind = kFindLight
    // At most this many lines, strongest first. It only truncates: the first K lines of any
    // larger count are the lines of count K, and the work does not depend on it.
    int nCount = 20;
    double dAngleStep = 0.0;   // degrees between grid columns; <= 0: 180 / W
    double dMinAngle = -1.0;   // suppression radius in degrees; < 0: two columns' worth
    double dMinOffset = -1.0;  // suppression radius in px; < 0: twice the line width
    // Least prominence in grey levels. < 0: automatic, 7 times the noise of the line's own
    // mean (the pixels' robust noise carried through its weights, at least the 8-bit
    // quantisation's), so that clean lines of any contrast pass and pure noise does not.
    double dThreshold = -1.0;
    bool bSegments = false;    // also find the segments along each line
    double dMinLength = 20.0;  // px, the shortest segment kept
    double dMaxGap = 5.0;      // px, gaps shorter than this are bridged
};

struct LineSegment {
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;  // end points, image pixels
    double dLength = 0.0;
};

enum class LineKind { kDark, kLight, kEdge };

// For an edge: which side is darker. kPlus: the side of larger offset; kMixed: it changes
// along the edge (as on a chessboard's inner edges).
enum class DarkerSide { kNone, kPlus, kMinus, kMixed };

// The words of the output formats: "dark", "light", "edge"; "+", "-", "mixed", "".
const char* LineKindName(LineKind kind);
const char* DarkerSideName(DarkerSide side);

struct FoundLine {
    int nRank = 0;           // 1 = strongest
    double dAngle = 0.0;     // degrees, counter-clockwise from the frame's X axis, as shown
    double dOffset = 0.0;    // px, as shown: the distance (positive above the origin), or the
                             // Y intercept in the intercept mode
    double dColumn = 0.0;    // fractional column of its spot in the W x H result image
    double dRow = 0.0;       // fractional row; both may lie outside the result image
    double dStrength = 0.0;  // grey levels: a line's mean darkness (lightness) above the
                             // ground beside it; an edge's contrast across it
    double dAngleSd = 0.0;   // standard uncertainty of the angle, degrees
    double dOffsetSd = 0.0;  // standard uncertainty of the offset, px
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;  // where it crosses the picture's border
    std::vector<LineSegment> segments;              // only with bSegments
    LineKind kind = LineKind::kDark;
    DarkerSide darkerSide = DarkerSide::kNone;  // edges only
};

enum class FindStatus { kDone, kStopped, kRefused, kFailed };

struct FindResult {
    FindStatus status = FindStatus::kDone;
    std::string message;  // why, for kRefused and kFailed
    std::vector<FoundLine> lines;
    // The settings as used, defaults resolved (for the JSON output and the saved CSV).
    LineFinderSettings used;
    bool Ok() const { return status == FindStatus::kDone; }
};

// Finds the lines of original in the frame given by the origin and the axis point (both image
// pixels, as the transform takes them). Progress as a bar over the finder's own steps.
FindResult FindLines(const CDib& original, const CPoint& ptOrigin, const CPoint& ptAxis,
                     const LineFinderSettings& settings, std::atomic<int>& nStop,
                     ITransformProgress* pProgress = nullptr, int nThreads = 0);
