// Pixel memory of one image: the stand-in for a bitmap section. The image writes the bytes
// directly; the drawing layer wraps the same bytes without copying them.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "platform/wintypes.h"

class CBitmap {
public:
    // Zeroed memory of n bytes; false when it cannot be had.
    bool Allocate(std::size_t n) {
        m_bits.reset(new (std::nothrow) BYTE[n > 0 ? n : 1]());
        m_size = m_bits ? n : 0;
        return m_bits != nullptr;
    }
    BYTE* GetBits() { return m_bits.get(); }
    const BYTE* GetBits() const { return m_bits.get(); }
    std::size_t GetSize() const { return m_size; }

private:
    std::unique_ptr<BYTE[]> m_bits;
    std::size_t m_size = 0;
};
