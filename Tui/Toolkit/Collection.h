#pragma once

#include <string>
#include <vector>

namespace Tui::Tk {

// The lines a list box shows, UTF-8.
class Collection {
public:
    virtual ~Collection() = default;
    int Count() const { return static_cast<int>(items.size()); }
    const std::string& At(int index) const { return items[static_cast<std::size_t>(index)]; }
    void Add(std::string item) { items.push_back(std::move(item)); }
    void Clear() { items.clear(); }

    std::vector<std::string> items;
};

} // namespace Tui::Tk
