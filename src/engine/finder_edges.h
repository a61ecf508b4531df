// The line finder's edge stage: the picture in which an edge is a ridge, so that edges are
// found, refined and measured as lines are.
#pragma once

#include "engine/finder_sampling.h"
#include "image/dib.h"

namespace finder {

// The edges' picture: the magnitude of the colour gradient (the root mean square over R, G and
// B of each channel's gradient after a Gaussian of sigma kEdgeSigma px), times sqrt(2 pi)
// kEdgeSigma, so that a sharp straight grey step of C levels makes a ridge of about C along
// it. The magnitude keeps an edge whose polarity changes along it in one piece; the colours
// keep a boundary between two colours of one grey.
Picture EdgePicture(const CDib& original, int nThreads);

inline constexpr double kEdgeSigma = 1.0;

// The noise of an edge picture's single pixel, as the finder's threshold counts it, for a
// darkness noise of dNoise per pixel (the gradient's gain, and the neighbouring pixels'
// correlation along a line that the threshold's independent-pixel rule does not see).
double EdgeNoise(double dNoise);

// The lightness picture of a darkness picture: 255 less each value.
Picture LightPicture(const Picture& dark, int nThreads);

}  // namespace finder
