#pragma once
// The names of an output's temporary files: ".<name>.XXXXXX" beside it, six
// random letters, so that a run can tell its own kind of leftovers from
// anything else in the folder.

#include <string>
#include <string_view>

namespace firmware {

class TemporaryNaming {
public:
    explicit TemporaryNaming(const std::string& path);

    // The folder with its separator; empty for the current folder.
    const std::string& folder() const { return folder_; }
    // A new candidate, folder included.
    std::string fresh() const;
    // A name in folder() of this output's temporary files.
    bool isOurs(std::string_view entry) const;

private:
    std::string folder_;
    std::string namePrefix_;
};

} // namespace firmware
