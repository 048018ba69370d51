/*
 * Models taking parts of a drive's capacity out of service and bringing them back. StartRemove and
 * StartRestore put elements into a transitional health value and arm one shared timer, so a second
 * request is refused as busy. Update then moves them to their final value.
 */
#include "emulator/core/StorageElements.h"

#include <algorithm>

namespace emu {

StorageElements::StorageElements(uint32_t count, uint64_t nativeSectors)
    : native_(nativeSectors)
{
    if (count == 0)
        return;
    // Integer division leaves any remainder in native_: 1000 sectors over 3 elements give 333
    // each, and 667 remain after one is removed.
    perElement_ = nativeSectors / count;
    for (uint32_t i = 1; i <= count; ++i)
        elements_.push_back(Element { i, kHealthGood });
}

uint64_t StorageElements::RemainingSectors() const
{
    // An element still depopulating is not counted, so the capacity shrinks when Update finishes
    // the removal, not when it starts.
    const auto gone = std::count_if(elements_.begin(), elements_.end(), [](const Element& e) {
        return e.health == kHealthDepopulated;
    });
    return native_ - static_cast<uint64_t>(gone) * perElement_;
}

StorageElements::Refusal StorageElements::StartRemove(uint32_t id, double now, double duration)
{
    if (timer_.IsActive())
        return Refusal::Busy;
    auto it = std::find_if(elements_.begin(), elements_.end(), [id](const Element& e) {
        return e.id == id;
    });
    if (it == elements_.end())
        return Refusal::UnknownElement;
    // Values above 0xFA cover restoring, error, depopulating and depopulated, so an element in any
    // of these states cannot be removed.
    if (it->health > 0xFA)
        return Refusal::AlreadyDepopulated;
    const auto inService = std::count_if(elements_.begin(), elements_.end(), [](const Element& e) {
        return e.health <= 0xFA;
    });
    // At least one element must stay in service, or no capacity would be left.
    if (inService <= 1)
        return Refusal::LastElement;
    it->health = kHealthDepopulating;
    removing_ = id;
    timer_ = TimedOperation(now, duration);
    return Refusal::None;
}

StorageElements::Refusal StorageElements::StartRestore(double now, double duration)
{
    if (timer_.IsActive())
        return Refusal::Busy;
    bool any = false;
    for (auto& element : elements_) {
        if (element.health > 0xFA) {
            element.health = kHealthRestoring;
            any = true;
        }
    }
    if (!any)
        return Refusal::NothingToRestore;
    removing_.reset();
    timer_ = TimedOperation(now, duration);
    return Refusal::None;
}

bool StorageElements::Update(double now)
{
    if (!timer_.IsDone(now))
        return false;
    timer_.Stop();
    for (auto& element : elements_) {
        if (element.health == kHealthDepopulating)
            element.health = kHealthDepopulated;
        else if (element.health == kHealthRestoring)
            element.health = kHealthGood;
    }
    removing_.reset();
    return true;
}

} // namespace emu
