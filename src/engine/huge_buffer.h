// A zeroed array for the engine's large read-mostly tables, backed by 2 MB pages where the
// system allows: a walk that crosses thousands of picture rows then needs a handful of TLB
// entries instead of one per row. Falls back quietly to ordinary pages.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace transform_detail {

template <class T>
class HugeBuffer {
public:
    HugeBuffer() = default;
    // n elements, all zero, and nPad more zero bytes past them for wide reads at the end.
    HugeBuffer(std::size_t n, std::size_t nPadBytes) { Allocate(n, nPadBytes); }
    HugeBuffer(const HugeBuffer&) = delete;
    HugeBuffer& operator=(const HugeBuffer&) = delete;
    ~HugeBuffer() { Release(); }

    void Allocate(std::size_t n, std::size_t nPadBytes) {
        Release();
        const std::size_t bytes = n * sizeof(T) + nPadBytes;
        if (bytes < kHuge) {
            // Too small to gain from large pages; operator new zeroed by value-initialisation.
            m_small = new T[(bytes + sizeof(T) - 1) / sizeof(T)]();
            m_data = m_small;
            return;
        }
        // Map a 2 MB-aligned span: a large page needs its virtual address aligned.
        const std::size_t len = (bytes + kHuge - 1) / kHuge * kHuge;
        void* p =
            mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        const auto base = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t aligned = (base + kHuge - 1) / kHuge * kHuge;
        if (aligned > base) munmap(p, aligned - base);
        const std::size_t tail = base + len + kHuge - (aligned + len);
        if (tail > 0) munmap(reinterpret_cast<void*>(aligned + len), tail);
        m_map = reinterpret_cast<void*>(aligned);
        m_mapLen = len;
#ifdef MADV_HUGEPAGE
        (void)madvise(m_map, m_mapLen, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
#endif
        m_data = static_cast<T*>(m_map);
    }

    T* data() {
        return m_data;
    }
    const T* data() const {
        return m_data;
    }
    T& operator[](std::size_t k) {
        return m_data[k];
    }
    const T& operator[](std::size_t k) const {
        return m_data[k];
    }

private:
    static constexpr std::size_t kHuge = std::size_t{2} << 20;

    void Release() {
        if (m_map) munmap(m_map, m_mapLen);
        delete[] m_small;
        m_map = nullptr;
        m_small = nullptr;
        m_data = nullptr;
    }

    T* m_data = nullptr;
    T* m_small = nullptr;
    void* m_map = nullptr;
    std::size_t m_mapLen = 0;
};

}  // namespace transform_detail
