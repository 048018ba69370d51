#pragma once

#include <stdexcept>
#include <string>

namespace TovCommon {

// The archive of an issue report could not be written; what() is the archive writer's
// message. Kept apart from the crypto library's failures so that a save can say which
// part failed.
class IssueReportArchiveError : public std::runtime_error {
public:
    explicit IssueReportArchiveError(const std::string& text)
        : std::runtime_error(text)
    {
    }
};

} // namespace TovCommon
