#pragma once

#include "Workflow/ClonableItem.h"

#include <string>

namespace Workflows {

// The "Message" item: shows a text to the operator, optionally closing after some
// seconds, and always succeeds.
class Message : public ClonableItem<Message> {
    Q_OBJECT
public:
    Message(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Message(MainWorkflow* owner);

    bool Run() override;

    // The text as the operator sees it: secure references gone, the others replaced,
    // markup as tags.
    static QString PreparedText(MainWorkflow* owner, const std::string& text);
    // "manufacturer model, serial (size)" of a drive's copy; empty otherwise.
    static QString DriveHeader(MainWorkflow* owner);

private:
    std::int32_t m_dismissSeconds = 0;
    std::string m_text;
    std::string m_icon;
};

} // namespace Workflows
