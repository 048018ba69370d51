#pragma once

#include "Workflow/ClonableItem.h"

namespace Workflows {

// The end item: a run succeeds only when it ends at a Finalize item that succeeded.
// It can switch the computer off or restart it, except in a per-drive copy, where
// one drive's run must not end the others'.
class Finalize : public ClonableItem<Finalize> {
    Q_OBJECT
public:
    Finalize(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Finalize(MainWorkflow* owner);

    bool Run() override;

private:
    bool m_showFail = false;
    bool m_systemRestart = false;
    bool m_systemShutdown = false;
};

} // namespace Workflows
