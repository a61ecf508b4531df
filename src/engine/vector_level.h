// Which lane forms of the transform's loops run. Kept apart from the weights so that callers
// choosing a level do not pull in the processor's intrinsics.
#pragma once

#if defined(__x86_64__)
#define ORTAX_HAVE_AVX2_PATH 1
#endif

// Which lane forms run: 2 eight lanes, 1 four lanes, 0 plain code; the best the processor
// has, up to the level allowed (2 by default). The level changes the speed only; tests
// compare all of them.
int TransformVectorLevel();
void TransformAllowVectorLevel(int nMaxLevel);
