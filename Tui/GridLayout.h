#pragma once

#include "Tui/BoxLayout.h"

namespace Tui {

// Rows of cells holding nested layouts; an empty cell ends the placing of its row.
class GridLayout : public BoxLayout {
public:
    GridLayout()
        : BoxLayout(Grid, {})
    {
    }

    Tk::Point SizeHint() override;
    void SetGeometry(Tk::Group* group, Tk::Point origin) override;
    void RemoveFrom(Tk::Group* group) override;
    void Clear() override;

    void AddLayout(BoxLayout* layout, int row, int column);
    void EnsureCell(int row, int column);

private:
    std::vector<std::vector<Item>> rows;
};

} // namespace Tui
