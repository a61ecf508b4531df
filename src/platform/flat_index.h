// Offsets into the flat buffers of pictures and transforms, which are addressed by int
// coordinates: the arithmetic is done in size_t, where a large width times height still fits.
#pragma once

#include <cstddef>

// Elements of an n x m buffer.
constexpr std::size_t FlatSize(int n, int m) {
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(m);
}

// Offset of element (major, minor) in a buffer of `stride` elements per major step: a row of a
// row-major picture, a column of a column-major transform.
constexpr std::size_t FlatIndex(int major, int stride, int minor = 0) {
    return FlatSize(major, stride) + static_cast<std::size_t>(minor);
}
