#pragma once

#include "datastructs/SmartAttribute.h"

#include <string>
#include <vector>

// The raw value of the first attribute whose ID is exactly id, without blanks, tabs and
// commas at either end; empty when there is none.
std::string FindSmartAttributeValue(const std::vector<Common::DataStructs::SmartAttribute>& attributes,
                                    const std::string& id);
