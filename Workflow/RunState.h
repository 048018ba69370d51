#pragma once

namespace Workflows {

// A member that belongs to one run of an item, not to what its workflow file says (a
// lock, a flag that a run raises): a copy of the item starts with a new one, made as
// T's default. It lets an item's copy constructor copy everything else, so a member
// added later is copied without being named anywhere.
template <class T>
class RunState : public T {
public:
    using T::T;
    using T::operator=;
    RunState() = default;
    RunState(const RunState&)
        : T()
    {
    }
    RunState& operator=(const RunState&) = delete;
};

} // namespace Workflows
