// The line finder's refinement stage: each candidate climbed to its peak on the picture itself,
// its vertex fitted with a quadratic and its uncertainty taken from the fit; then the lines
// chosen strongest first.
#pragma once

#include <vector>

#include "engine/finder_coarse.h"
#include "engine/finder_geometry.h"
#include "engine/finder_sampling.h"
#include "engine/finder_support.h"
#include "engine/line_finder.h"

namespace finder {

struct Found {
    Line line;
    FrameLine fl;
    double peak = 0.0, background = 0.0, prominence = 0.0;
    double noise = 0.0;     // standard deviation of the peak's mean
    double needed = 0.0;    // the least prominence it must have
    double sdOffset = 0.0;  // px, across the line at its centre
    double sdAngle = 0.0;   // radians
    double chord = 0.0;
    LineKind kind = LineKind::kDark;
    double width = 0.0;     // px at half height, lines only (0: thin or unknown)
    double contrast = 0.0;  // grey levels across an edge, from its points
    Support support;        // once refined and past the threshold
    bool ok = false;
};

class Refiner {
public:
    // dBias: px, how far the sampling alone may put a clean line (a floor of the uncertainty).
    Refiner(const Sampler& sampler, const LineFinderSettings& s, double dNoise, int f,
            double dBias);

    // Once the climb's step is a pixel or less, a candidate must already be supported over
    // dMinLength px, read with in's sides or at 7 px (a line up to 12 px wide): most
    // candidates of a textured picture go there, before the finer rounds. Null: no such test.
    void SetEarlySupport(const SupportInput* pIn, double dMinLength) {
        m_pEarly = pIn;
        m_dEarlyLength = dMinLength;
    }

    // The least prominence a line needs whose mean has this noise factor.
    double Needed(double varFactor) const;
    // The candidate climbed to its peak; ok false when it is too weak or too short.
    Found Refine(Line l) const;
    // A robust level of the ground beside the line: the median of parallel lines a few pixels
    // off on both sides.
    double Background(const Line& l) const;

private:
    // The result of one round of the climb: the 5 x 5 means' quadratic fit.
    struct Round {
        double c[6] = {};
        double residual = 0.0;
        double hOff = 0.25, hTurn = 0.0;
        bool fitted = false;
    };
    // Re-centres l on the middle of its chord; false when the chord is too short.
    bool Centre(Line& l, double* pChord) const;
    // One round at the offset step h: l moves to the fitted vertex (or the best cell).
    Round Climb(Line& l, double h, double chord) const;
    // The line's figures and uncertainties from the last round's fit.
    Found Measure(const Line& l, double chord, const Round& last) const;

    const Picture& m_pic;
    const Sampler& m_sampler;
    const LineFinderSettings& m_s;
    double m_dNoise;
    int m_f;
    double m_dBias;
    const SupportInput* m_pEarly = nullptr;
    double m_dEarlyLength = 0.0;
    bool EarlySupported(const Line& l) const;
};

// One kind's refined candidates, with the sampler and refiner that measured them.
struct KindFound {
    const std::vector<Found>* pFound;
    const Sampler* pSampler;
    const Refiner* pRefiner;
};

// The lines to report, strongest first over every kind, at most s.nCount: each outside the
// suppression radii of those of its kind before it, and keeping its prominence without their
// pixels. The choice is greedy, so a smaller count gives the first lines of a larger one.
std::vector<const Found*> ChooseLines(const std::vector<KindFound>& kinds,
                                      const LineFinderSettings& s);

}  // namespace finder
