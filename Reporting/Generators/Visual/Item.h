#pragma once

#include <QString>

#include <list>
#include <string>

namespace Reporting::Generators::Visual {

enum class ItemStatus : int {
    None = 0,
    Pass = 1,
    Fail = 2,
    Skipped = 3,
};

// One label and value of a section; the renderer cuts both into lines that fit.
struct Item {
    Item() = default;
    Item(const QString& label, const QString& value, ItemStatus status = ItemStatus::None)
        : status(status)
        , labels { label.toStdString() }
        , values { value.toStdString() }
    {
    }

    // Points, 14 per line; set by the renderer's layout.
    int height = 0;
    ItemStatus status = ItemStatus::None;
    std::list<std::string> labels;
    // A value may hold line feeds; the renderer splits it there.
    std::list<std::string> values;
};

} // namespace Reporting::Generators::Visual
