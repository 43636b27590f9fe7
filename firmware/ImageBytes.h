#pragma once
// The memory of an image: bytes of 0xFF, in huge pages where the system
// offers them, so that a 4 MiB image costs a few page faults instead of a
// thousand.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace firmware {

class ImageBytes {
public:
    ImageBytes() = default;
    // size bytes of 0xFF; throws std::bad_alloc.
    explicit ImageBytes(std::size_t size);
    ~ImageBytes();
    ImageBytes(ImageBytes&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    ImageBytes& operator=(ImageBytes&& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ImageBytes(const ImageBytes&) = delete;
    ImageBytes& operator=(const ImageBytes&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace firmware
