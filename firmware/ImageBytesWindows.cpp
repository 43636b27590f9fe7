#include "firmware/ImageBytes.h"

#include <cstring>
#include <new>
#include <windows.h>

namespace firmware {

// Whole pages from the system: a large image is committed as it is touched.
ImageBytes::ImageBytes(std::size_t size)
{
    void* memory = ::VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!memory)
        throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(memory);
    size_ = size;
    std::memset(data_, 0xFF, size_);
}

ImageBytes::~ImageBytes()
{
    if (data_)
        ::VirtualFree(data_, 0, MEM_RELEASE);
}

} // namespace firmware
