#pragma once

#include "Tui/Toolkit/Group.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace Tui {

// Stacks views, nested layouts and spacers and places them into a group. Items keep
// their own sizes; a layout only computes its preferred size and the positions.
// Spacers and the layouts nested into it belong to the layout and go with it.
class BoxLayout {
public:
    struct Item {
        Tk::View* view = nullptr;
        BoxLayout* layout = nullptr;
        Tk::Point* spacer = nullptr;
    };

    virtual ~BoxLayout();
    BoxLayout(const BoxLayout&) = delete;
    BoxLayout& operator=(const BoxLayout&) = delete;

    virtual Tk::Point SizeHint();
    virtual void SetGeometry(Tk::Group* group, Tk::Point origin);
    virtual void RemoveFrom(Tk::Group* group);
    virtual void Clear();

    Tk::View* AddView(Tk::View* view);
    BoxLayout* AddLayout(BoxLayout* layout);
    void AddSpacing(int n);
    BoxLayout* SetMargins(int left, int top, int right, int bottom);
    BoxLayout* SetSpacing(int n);
    // Places a layout anew after its items or their sizes changed.
    static void Refit(BoxLayout* layout, Tk::Group* group);

    Tk::Point ItemSize(const Item& item);
    bool IsNested() const { return nested; }
    const std::vector<Item>& Items() const { return items; }

protected:
    enum Orientation { Vertical = 0, Horizontal = 1, Grid = 2 };
    BoxLayout(int orientation, std::initializer_list<Item> initial);
    // Takes ownership of what the items hold beyond views.
    void Adopt(const Item& item);
    static void Place(Tk::Group* group, Tk::View* view, int x, int y, Tk::Point size);
    void ResizeEmptyGroup(Tk::Group* group);

    int orientation;
    bool nested = false;
    int left = 1;
    int top = 1;
    int right = 1;
    int bottom = 1;
    std::vector<Item> items;
    int spacing = 0;

private:
    std::vector<std::unique_ptr<BoxLayout>> ownedLayouts;
    std::vector<std::unique_ptr<Tk::Point>> ownedSpacers;
    bool owned = false;
};

} // namespace Tui
