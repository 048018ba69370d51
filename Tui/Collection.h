#pragma once

#include "Tui/Toolkit/Collection.h"

#include <QString>

namespace Tui {

// Lines for a list box, which owns the collection once given it.
class Collection : public Tk::Collection {
public:
    void Add(const QString& line) { Tk::Collection::Add(line.toStdString()); }
    using Tk::Collection::Add;
};

} // namespace Tui
