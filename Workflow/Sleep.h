#pragma once

#include "Workflow/ClonableItem.h"

#include <cstdint>
#include <memory>

namespace Workflows {

// The "Sleep" item: blocks its workflow's thread for a number of milliseconds.
class Sleep : public ClonableItem<Sleep> {
    Q_OBJECT
public:
    Sleep(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Sleep(MainWorkflow* owner);

    bool Run() override;

private:
    std::int32_t m_duration = 0;
};

} // namespace Workflows
