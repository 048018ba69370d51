/*
 * Maps an item's type text to a function that builds the matching class. One process-wide table is
 * filled with the built-in rows on first use, and Register and Unregister change it at run time.
 * Find hands out a copy of the row, so the caller builds the item after the table's mutex is
 * released.
 */
#include "Workflow/WorkflowItemFactory.h"

#include "Workflow/AutoPilotCheck.h"
#include "Workflow/ChargeBattery.h"
#include "Workflow/Collect.h"
#include "Workflow/Condition.h"
#include "Workflow/Connected.h"
#include "Workflow/CreateCustomErasure.h"
#include "Workflow/CreateCustomField.h"
#include "Workflow/CustomFieldEditor.h"
#include "Workflow/Diagnose.h"
#include "Workflow/EnterPsid.h"
#include "Workflow/Erase.h"
#include "Workflow/Finalize.h"
#include "Workflow/Inventory.h"
#include "Workflow/Message.h"
#include "Workflow/PlaySound.h"
#include "Workflow/Question.h"
#include "Workflow/Reimage.h"
#include "Workflow/SaveIssueReport.h"
#include "Workflow/SaveReport.h"
#include "Workflow/SelfTest.h"
#include "Workflow/SendIssueReport.h"
#include "Workflow/SendReport.h"
#include "Workflow/ServerMessage.h"
#include "Workflow/SetValue.h"
#include "Workflow/Sleep.h"
#include "Workflow/SubWorkflow.h"
#include "common/Utils/String.h"

namespace Workflows {

namespace {

// Item needs a constructor taking the JSON value and the owner; a class without one fails to
// compile here. The lambda captures nothing, so a maker can be copied freely and called
// repeatedly, giving a new item each time.
template <class Item>
WorkflowItemFactory::Maker MakerOf()
{
    return [](const rapidjson::Value& item, MainWorkflow* owner) -> std::shared_ptr<WorkflowItem> {
        return std::make_shared<Item>(item, owner);
    };
}

} // namespace

WorkflowItemFactory::WorkflowItemFactory()
{
    // The type texts of the workflow file, in the order they are compared. Steps whose
    // classes arrive later get their makers where those classes are built.
    m_rows = {
        { "Booted", false, MakerOf<Connected>() },
        { "Connected", false, MakerOf<Connected>() },
        { "Finalize", false, MakerOf<Finalize>() },
        { "Condition", false, MakerOf<Condition>() },
        { "Custom field", false, MakerOf<CreateCustomField>() },
        { "Custom Field Editor", true, MakerOf<CustomFieldEditor>() },
        { "Send Report", false, MakerOf<SendReport>() },
        { "Set value", false, MakerOf<SetValue>() },
        { "Question", true, MakerOf<Question>() },
        { "Diagnose", true, MakerOf<Diagnose>() },
        { "Collect", false, MakerOf<Collect>() },
        { "Subworkflow", false, MakerOf<SubWorkflow>() },
        { "Message", true, MakerOf<Message>() },
        { "Play Sound", false, MakerOf<PlaySound>() },
        { "Save Report", false, MakerOf<SaveReport>() },
        { "Send Issue Report", false, MakerOf<SendIssueReport>() },
        { "Save Issue Report", false, MakerOf<SaveIssueReport>() },
        { "Sleep", false, MakerOf<Sleep>() },
        { "Server Message", false, MakerOf<ServerMessage>() },
        { "Erase", false, MakerOf<Erase>() },
        { "Self-test", false, MakerOf<SelfTest>() },
        { "Create Custom Erasure", false, MakerOf<CreateCustomErasure>() },
        { "Reimage", false, MakerOf<Reimage>() },
        { "Inventory", false, MakerOf<Inventory>() },
        { "Enter PSID", false, MakerOf<EnterPsid>() },
        { "Autopilot Check", false, MakerOf<AutoPilotCheck>() },
        { "Charge battery", false, MakerOf<ChargeBattery>() },
    };
    // Marks where the built-in rows end: with the 27 rows above, indexes 0 to 26 are built in and
    // the first added type lands at 27. The mark stays right because rows are appended only at the
    // end and erased only from the mark on.
    m_builtInRows = m_rows.size();
}

WorkflowItemFactory& WorkflowItemFactory::Instance()
{
    static WorkflowItemFactory factory;
    return factory;
}

bool WorkflowItemFactory::Find(const QString& type, Row& row) const
{
    std::lock_guard<std::mutex> guard(m_rowsLock);
    for (const Row& candidate : m_rows) {
        if (Common::Utils::String::QEqualsIgnoreCase(candidate.type, type)) {
            // Copied under the lock, since a reference into the vector could dangle once another
            // thread's Register makes it grow. A row with an empty maker still counts as found, so
            // the caller must test make before calling it; without a match, row is left untouched.
            row = candidate;
            return true;
        }
    }
    return false;
}

void WorkflowItemFactory::Register(const QString& type, bool interactive, Maker maker)
{
    std::lock_guard<std::mutex> guard(m_rowsLock);
    for (Row& row : m_rows) {
        if (Common::Utils::String::QEqualsIgnoreCase(row.type, type)) {
            // The row keeps its place and its spelling: registering "sleep" changes the "Sleep"
            // row, not a second one, so no text gets two rows.
            row.make = std::move(maker);
            row.interactive = interactive;
            return;
        }
    }
    m_rows.push_back({ type, interactive, std::move(maker) });
}

void WorkflowItemFactory::Unregister(const QString& type)
{
    std::lock_guard<std::mutex> guard(m_rowsLock);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (Common::Utils::String::QEqualsIgnoreCase(m_rows[i].type, type)) {
            // A built-in row stays with an empty maker, so Find still knows the type and a later
            // Register fills the same slot.
            if (i < m_builtInRows)
                m_rows[i].make = {};
            else
                m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

} // namespace Workflows
