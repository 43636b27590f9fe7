// What files do alike on every platform; the system calls are in the
// platform's own file.

#include "firmware/FileHandle.h"

#include "firmware/FileError.h"

#include <utility>

namespace firmware {

void CheckAppendable(const std::string& path)
{
    // Opening for appending creates a missing file, just as AppendWhole would.
    common::OpenedFile opened = common::openForAppending(path);
    if (!opened.ok())
        throw FileError("write", path, opened.failure);
    // A non-empty text from roomToWrite is the reason the disk cannot take more.
    if (const std::string full = common::roomToWrite(opened.fd.get()); !full.empty())
        throw FileError("write", path, full);
}

FileHandle::~FileHandle()
{
    closeQuietly();
}

// The source is left with -1, so its destructor closes nothing.
FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    // Without this guard, a self-move would close its own descriptor and then keep the dead
    // number.
    if (this != &other) {
        closeQuietly();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

FileHandle FileHandle::openForReading(const std::string& path)
{
    common::OpenedFile opened = common::openForReading(path);
    if (!opened.ok())
        throw FileError("open", path, opened.failure);
    return FileHandle(opened.fd.release(), path);
}

std::string FileHandle::readAll()
{
    std::string text;
    char block[4096];
    // The loop stops when read returns 0; a 10000-byte file takes reads of 4096, 4096 and 1808
    // bytes, then one more that returns 0.
    while (const std::size_t got = read(block, sizeof block))
        text.append(block, got);
    return text;
}

OutputFile::~OutputFile()
{
    discard();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)), lock_(std::move(other.lock_)),
      temporaryPath_(std::exchange(other.temporaryPath_, {})), identity_(other.identity_)
{
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept
{
    if (this != &other) {
        discard();
        file_ = std::move(other.file_);
        lock_ = std::move(other.lock_);
        temporaryPath_ = std::exchange(other.temporaryPath_, {});
        identity_ = other.identity_;
    }
    return *this;
}

void OutputFile::commit()
{
    // A default-built, committed or discarded file has nothing to do.
    if (temporaryPath_.empty())
        return;
    // A failed close or rename both discard the temporary file before the error goes on.
    try {
        file_.close();
        putInPlace();
    } catch (...) {
        discard();
        throw;
    }
    // The lock is given up only after the rename has succeeded.
    lock_.reset();
}

} // namespace firmware
