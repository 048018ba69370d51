#pragma once

#include "datastructs/Json.h"

#include <string>

namespace Common::DataStructs {

// Details of a re-imaging.
class ReimagingOperation {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::string UUID;
    std::string ReportUUID;
    std::string ImageName;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
