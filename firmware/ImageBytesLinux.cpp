/*
 * Linux image memory: at least 2 MiB gets huge-page-aligned memory with a huge-page hint, less
 * gets plain malloc; all bytes start as 0xFF.
 */
#include "firmware/ImageBytes.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace firmware {

namespace {

constexpr std::size_t HugePageSize = std::size_t{2} << 20;

} // namespace

ImageBytes::ImageBytes(std::size_t size)
{
    void* memory = nullptr;
    if (size >= HugePageSize) {
        // Rounds up to whole huge pages, the multiple that aligned_alloc calls for: 3 MiB becomes
        // 4 MiB.
        const std::size_t rounded = (size + HugePageSize - 1) / HugePageSize * HugePageSize;
        memory = std::aligned_alloc(HugePageSize, rounded);
        // Only a hint: without huge pages the memory works the same.
        if (memory)
            (void)::madvise(memory, rounded, MADV_HUGEPAGE);
    } else {
        // Zero asks for one byte, so a success never looks like a null failure.
        memory = std::malloc(size == 0 ? 1 : size);
    }
    if (!memory)
        throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(memory);
    size_ = size;
    std::memset(data_, 0xFF, size_);
}

ImageBytes::~ImageBytes()
{
    std::free(data_);
}

} // namespace firmware
