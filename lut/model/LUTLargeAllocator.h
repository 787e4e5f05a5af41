// Storage for the big sample arrays (lattices, whole files being parsed).
//
// Blocks of a few megabytes are placed on 2 MB boundaries and offered to the
// kernel for transparent huge pages. On virtual machines a fault on a fresh
// 4 KB page can cost ten microseconds; filling a 65-point cube then spent more
// time in page faults than in parsing. With huge pages a block faults in a few
// times instead of a few thousand. Where the kernel has huge pages off the
// advice is ignored and nothing else changes.
//
// Elements are default-initialised: resize() leaves doubles and bytes
// unwritten, for buffers that are filled right after.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace tintwell {

inline constexpr size_t kLUTHugePageSize = size_t{2} << 20;

template <class T> struct LUTLargeAllocator {
    using value_type = T;

    LUTLargeAllocator() noexcept = default;
    template <class U> LUTLargeAllocator(const LUTLargeAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = count * sizeof(T);
        if (bytes < kLUTHugePageSize) {
            if (void* p = std::malloc(bytes ? bytes : 1)) return static_cast<T*>(p);
            throw std::bad_alloc();
        }
        const size_t rounded = (bytes + kLUTHugePageSize - 1) / kLUTHugePageSize * kLUTHugePageSize;
        void* p = std::aligned_alloc(kLUTHugePageSize, rounded);
        if (!p) throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }

    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Arguments> void construct(U* p, Arguments&&... arguments) {
        ::new (static_cast<void*>(p)) U(std::forward<Arguments>(arguments)...);
    }

    template <class U> bool operator==(const LUTLargeAllocator<U>&) const noexcept { return true; }
};

// For big buffers of the standard containers: asks for huge pages over the
// whole 2 MB blocks inside [data, data + bytes). Call it after reserving and
// before writing, while the pages are still untouched.
inline void adviseHugePages(void* data, size_t bytes) {
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + kLUTHugePageSize - 1) / kLUTHugePageSize * kLUTHugePageSize;
    const uintptr_t last = (begin + bytes) / kLUTHugePageSize * kLUTHugePageSize;
    if (data && last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// The samples of a lattice: three doubles per point.
using LUTSampleVector = std::vector<double, LUTLargeAllocator<double>>;
// Bytes of text being read or written.
using LUTCharBuffer = std::vector<char, LUTLargeAllocator<char>>;

} // namespace tintwell
