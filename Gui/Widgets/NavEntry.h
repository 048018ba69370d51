#pragma once

// Everything in the navigation panel that follows its collapsed state.
class NavEntry {
public:
    virtual ~NavEntry() = default;
    virtual void SetCollapsed(bool collapsed) = 0;
    bool IsCollapsed() const { return collapsed_; }

protected:
    bool collapsed_ = false;
};
