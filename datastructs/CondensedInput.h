#pragma once

#include "datastructs/UserField.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Common::DataStructs {

// One prompt for user fields: what the fields belong to, the prompt's title, and the
// fields themselves, which the front end edits in place.
class CondensedInput {
public:
    std::int32_t EntityId = -1;
    std::string Title;
    std::vector<UserField> UserFields;
};

} // namespace Common::DataStructs
