#pragma once

#include <rapidjson/document.h>

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Workflows {

class MainWorkflow;
class WorkflowItem;

// The table from an item's type text to its class, in the order the texts are tried.
// A row without a maker names a type whose class is not part of this build: a
// workflow that uses it does not parse, so it can never stand in for a real step.
class WorkflowItemFactory {
public:
    // Builds the item with the owner and makes the connections the type needs.
    using Maker = std::function<std::shared_ptr<WorkflowItem>(const rapidjson::Value& item, MainWorkflow* owner)>;

    struct Row {
        QString type;
        // Needs an operator at the machine; refused when the console runs the session.
        bool interactive = false;
        Maker make;
    };

    static WorkflowItemFactory& Instance();

    // The first row whose type equals the text ignoring letter case; false when none.
    bool Find(const QString& type, Row& row) const;
    // Gives a row its maker, or adds a row at the end for a type not in the table yet.
    void Register(const QString& type, bool interactive, Maker maker);
    // Takes the maker away again (a row added by Register is removed).
    void Unregister(const QString& type);

private:
    WorkflowItemFactory();

    mutable std::mutex m_rowsLock;
    std::vector<Row> m_rows;
    std::size_t m_builtInRows = 0;
};

} // namespace Workflows
