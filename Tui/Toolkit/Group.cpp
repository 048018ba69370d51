/*
 * Holds a list of child views, owns them, and routes drawing, events and focus among them. The
 * list runs from back to front: drawing walks it forwards so that later views cover earlier ones,
 * and the mouse lookup walks it backwards. current is the child that gets keys and commands in the
 * focused pass, and setCurrent is where it is switched and both sides are told. execView runs a
 * view in a nested event loop, which endModal stops by setting endState.
 */
#include "Tui/Toolkit/Group.h"

#include "Tui/Toolkit/Program.h"

#include <algorithm>

namespace Tui::Tk {

namespace {

bool CanFocus(const View* v)
{
    return (v->options & ofSelectable) && v->getState(sfVisible) && !v->getState(sfDisabled);
}

// Selectable leaves in order, entering groups that hold selectable views.
void CollectLeaves(Group* g, std::vector<View*>& out)
{
    for (View* v : g->Children()) {
        if (!v->getState(sfVisible) || v->getState(sfDisabled))
            continue;
        auto* sub = dynamic_cast<Group*>(v);
        if (sub) {
            const std::size_t before = out.size();
            CollectLeaves(sub, out);
            // A group that yielded leaves is not a stop itself. One that yielded none is added as
            // a leaf if it is selectable.
            if (out.size() != before || !(v->options & ofSelectable))
                continue;
        }
        if (v->options & ofSelectable)
            out.push_back(v);
    }
}

} // namespace

Group::Group(const Rect& bounds)
    : View(bounds)
{
    eventMask = 0xFFFF;
}

Group::~Group()
{
    // The list is emptied and each owner cleared before the deletes, so a child's destructor finds
    // no group that still lists it.
    std::vector<View*> kids = std::move(children);
    children.clear();
    current = nullptr;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        (*it)->owner = nullptr;
        delete *it;
    }
}

void Group::drawChildren(Canvas& canvas)
{
    for (View* v : children) {
        if (!v->getState(sfVisible))
            continue;
        Canvas sub = canvas.Sub(v->getBounds());
        if (sub.Clip().IsEmpty())
            continue;
        v->draw(sub);
    }
}

void Group::draw(Canvas& canvas)
{
    drawChildren(canvas);
}

// The gate before a child's handler: null views and used-up events are dropped, so current may be
// passed without a check. Disabled views still get broadcasts.
void Group::deliver(View* view, Event& event)
{
    if (!view || event.what == evNothing)
        return;
    if (view->getState(sfDisabled) && (event.what & (evMouse | evKeyDown | evCommand)))
        return;
    if (view->eventMask & event.what)
        view->handleEvent(event);
}

void Group::handleEvent(Event& event)
{
    View::handleEvent(event);
    if (event.what == evNothing)
        return;
    if (event.what & (evKeyDown | evCommand)) {
        // Copies: a handler may insert or remove views.
        const std::vector<View*> kids = children;
        // Keys and commands go round three times: to views that want them early, to the current
        // child, then to views that take what is left. Children can read phase to see which pass
        // is running, as CheckBoxes does for its plain hot letters. Once a handler clears the
        // event, the remaining deliveries are skipped.
        phase = phPreProcess;
        for (View* v : kids)
            if ((v->options & ofPreProcess) && v->getState(sfVisible) && event.what != evNothing)
                deliver(v, event);
        phase = phFocused;
        if (event.what != evNothing)
            deliver(current, event);
        phase = phPostProcess;
        for (View* v : kids)
            if ((v->options & ofPostProcess) && v->getState(sfVisible) && event.what != evNothing)
                deliver(v, event);
        phase = phFocused;
    } else if (event.what & evMouse) {
        // The frontmost visible view under the mouse takes the event. If it is disabled the event
        // is dropped in deliver and does not fall through to the view behind.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            View* v = *it;
            if (v->getState(sfVisible) && v->mouseInView(event.where)) {
                deliver(v, event);
                // The loop must end here: the handler may have reordered the children through
                // makeFront, which invalidates the iterator.
                break;
            }
        }
    } else if (event.what & evBroadcast) {
        const std::vector<View*> kids = children;
        for (View* v : kids) {
            if (event.what == evNothing)
                break;
            // An earlier receiver may have removed this view, so it is looked up in the live list
            // before it is called.
            if (std::find(children.begin(), children.end(), v) != children.end())
                deliver(v, event);
        }
    }
}

// Stops at the first child that refuses; a group without children agrees.
bool Group::valid(std::uint16_t command)
{
    return std::all_of(children.begin(), children.end(), [&](View* v) {
        return v->valid(command);
    });
}

// The inner loop runs until a handler sets endState; the outer one starts over when a child
// refuses that command in valid(). As 0 means "still running", a command of 0 cannot end the loop.
// Program::application must be set.
std::uint16_t Group::execute()
{
    Program* app = Program::application;
    do {
        endState = 0;
        do {
            Event e;
            app->getEvent(e);
            if (e.what != evNothing)
                handleEvent(e);
        } while (endState == 0);
    } while (!valid(endState));
    return endState;
}

void Group::endModal(std::uint16_t command)
{
    // Only a modal group runs the loop that reads endState; in other groups the call goes to the
    // base class.
    if (getState(sfModal))
        endState = command;
    else
        View::endModal(command);
}

void Group::setState(std::uint16_t flag, bool enable)
{
    View::setState(flag, enable);
}

void Group::insert(View* view)
{
    // A view that already has an owner is refused, so it never sits in two lists and is not
    // deleted twice. From here on the group deletes it unless it is removed first.
    if (!view || view->owner)
        return;
    view->owner = this;
    centerChild(view);
    children.push_back(view);
    // The first child that can take focus becomes current; later ones take over only with
    // ofTopSelect.
    if (CanFocus(view) && (!current || (view->options & ofTopSelect)))
        setCurrent(view);
    drawView();
}

// In a group 80 wide, a view 30 wide starts at (80 - 30) / 2 = 25; one 100 wide would start at -10
// and is put at 0.
void Group::centerChild(View* view)
{
    // A view larger than the group keeps its size but starts at the group's corner.
    if (view->options & ofCenterX)
        view->origin.x = std::max(0, (size.x - view->size.x) / 2);
    if (view->options & ofCenterY)
        view->origin.y = std::max(0, (size.y - view->size.y) / 2);
}

// Takes the view out without deleting it, so the caller owns it again. A view that is not a child
// is ignored.
void Group::remove(View* view)
{
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end())
        return;
    children.erase(it);
    view->owner = nullptr;
    if (current == view) {
        // Cleared before resetCurrent, so that setCurrent does not send the removed view a
        // cmReleasedFocus.
        current = nullptr;
        view->setState(sfSelected, false);
        resetCurrent();
    }
    drawView();
}

// Null leaves the group without a current child; a view that belongs to another group is ignored.
void Group::setCurrent(View* view)
{
    if (view && view->owner != this)
        return;
    if (current == view) {
        if (view && (view->options & ofTopSelect))
            makeFront(view);
        return;
    }
    View* old = current;
    // Switched before the old view is told, so handlers that run during the change already see the
    // new one.
    current = view;
    if (old) {
        old->setState(sfSelected, false);
        message(old, evBroadcast, cmReleasedFocus, old);
    }
    if (view) {
        view->setState(sfSelected, true);
        if (view->options & ofTopSelect)
            makeFront(view);
        message(view, evBroadcast, cmReceivedFocus, view);
    }
    drawView();
}

// Picks the frontmost child that can take focus, or none.
void Group::resetCurrent()
{
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (CanFocus(*it)) {
            setCurrent(*it);
            return;
        }
    }
    setCurrent(nullptr);
}

void Group::selectNext(bool backwards)
{
    if (children.empty())
        return;
    const int n = static_cast<int>(children.size());
    auto it = std::find(children.begin(), children.end(), current);
    // Without a current child, start is chosen so that the first step lands on an end: with 4
    // children, forwards (3 + 1) % 4 = 0, backwards 0 - 1, which wraps to 3.
    int start = it == children.end() ? (backwards ? 0 : n - 1) : static_cast<int>(it - children.begin());
    for (int step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, so n is added: -1 % 4 is -1, then
        // (-1 + 4) % 4 = 3.
        const int i = ((start + (backwards ? -step : step)) % n + n) % n;
        if (CanFocus(children[static_cast<std::size_t>(i)])) {
            setCurrent(children[static_cast<std::size_t>(i)]);
            return;
        }
    }
}

// Moves among the leaves of all nested groups, so going on from the last control of one inner
// group reaches the first of the next. It wraps at both ends.
void Group::focusNext(bool backwards)
{
    std::vector<View*> leaves;
    CollectLeaves(this, leaves);
    if (leaves.empty())
        return;
    View* leaf = FocusedLeaf();
    auto it = std::find(leaves.begin(), leaves.end(), leaf);
    const int n = static_cast<int>(leaves.size());
    int i = 0;
    if (it == leaves.end())
        i = backwards ? n - 1 : 0;
    else
        i = ((static_cast<int>(it - leaves.begin()) + (backwards ? -1 : 1)) % n + n) % n;
    View* target = leaves[static_cast<std::size_t>(i)];
    // Make every group on the way down to the target current in its owner.
    std::vector<View*> chain;
    for (View* v = target; v && v != this; v = v->owner)
        chain.push_back(v);
    // The chain was gathered from the target upwards, so walking it in reverse sets the outermost
    // group first.
    for (auto c = chain.rbegin(); c != chain.rend(); ++c)
        (*c)->owner->setCurrent(*c);
}

// Follows current downwards. A group without a current child is itself the result, and so may be
// this group.
View* Group::FocusedLeaf()
{
    View* v = this;
    while (auto* g = dynamic_cast<Group*>(v)) {
        if (!g->current)
            break;
        v = g->current;
    }
    return v;
}

void Group::makeFront(View* view)
{
    auto it = std::find(children.begin(), children.end(), view);
    // The last child is already in front, so nothing is moved or redrawn.
    if (it == children.end() || it + 1 == children.end())
        return;
    children.erase(it);
    children.push_back(view);
    drawView();
}

// Runs the view until its loop ends and returns the closing command; null counts as cancelled. A
// view without an owner is inserted for the duration and then removed again, not deleted, so the
// caller keeps it. Calls can nest, as each keeps its saved state in locals.
std::uint16_t Group::execView(View* view)
{
    if (!view)
        return cmCancel;
    Group* saveOwner = view->owner;
    View* saveCurrent = current;
    const std::uint16_t saveOptions = view->options;
    if (!saveOwner)
        insert(view);
    if (view->owner == this) {
        view->options |= ofSelectable;
        setCurrent(view);
    }
    view->setState(sfModal, true);
    Program* app = Program::application;
    // Every push is matched by the pop after execute returns, which keeps nested modal views in
    // order.
    if (app)
        app->PushModal(view);
    const std::uint16_t result = view->execute();
    if (app)
        app->PopModal(view);
    view->setState(sfModal, false);
    view->options = saveOptions;
    if (!saveOwner)
        remove(view);
    // Focus goes back only if the earlier view still belongs to this group.
    if (saveCurrent && saveCurrent->owner == this && saveCurrent != view)
        setCurrent(saveCurrent);
    drawView();
    return result;
}

} // namespace Tui::Tk
