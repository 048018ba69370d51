/*
 * Keeps the drives by uuid in devices_ and their cards, in listing order, in cards_, and places
 * the cards in one of three layouts. DeviceAdded() and DeviceRemoved() change both collections
 * under mutex_; BuildLayout() lays the cards out anew when the style, the width or the order
 * changes. Progress and finish packets are matched to cards by uuid, and only selected cards take
 * them. UpdateOperationState() then derives three state signals from the cards, and
 * GetChosenCards() applies the same test when an operation is started.
 */
#include "Gui/Widgets/DeviceView.h"

#include "Gui/Widgets/DeviceWidget.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/String.h"
#include "eraser/Controller/FrontEndRules.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMutexLocker>
#include <QResizeEvent>
#include <QTableWidget>

#include <algorithm>

namespace {

// Six rows of four give bays 1 to 24; a drive with a higher number goes below the table.
constexpr int BayRows = 6;
constexpr int BayColumns = 4;
constexpr int GridSpacing = 20;

} // namespace

DeviceView::DeviceView(std::int32_t operationType, LayoutStyle style, const Options& options, QWidget* parent)
    : QFrame(parent)
    , options_(options)
    , operationType_(operationType)
    , layoutStyle_(style)
{
    setContentsMargins(0, 0, 0, 0);
    // Called directly, since SetLayoutStyle() would return at once: layoutStyle_ already holds
    // this style.
    BuildLayout();
}

int DeviceView::BayNumber(const Common::DataStructs::StorageDevice& device)
{
    return Common::Utils::String::ToInt(device.Slot, -1, 10);
}

// Whole cards that fit, less one when the remainder can't hold the gaps between them. With a card
// 400 wide, a view of 1230 holds 3, but the 30 left are under the 40 that two gaps need, so it
// gets 2 columns. The lower bound of 1 covers a view narrower than a card and keeps BuildLayout()
// from dividing by zero.
int DeviceView::ColumnCount(int width)
{
    const int cardWidth = DeviceWidget::CardWidth();
    int columns = width / cardWidth;
    if (columns > 1 && width % cardWidth < GridSpacing * (columns - 1)) {
        --columns;
    }
    return std::max(columns, 1);
}

void DeviceView::SetLayoutStyle(LayoutStyle style)
{
    if (style == layoutStyle_) {
        return;
    }
    layoutStyle_ = style;
    BuildLayout();
}

void DeviceView::BuildLayout()
{
    // The cards stay children of the view; only their places go.
    delete grid_;
    // The cursor for the next free cell restarts with each rebuild; DeviceAdded() goes on from
    // where this method leaves it.
    nextColumn_ = 0;
    nextRow_ = 0;
    columnCount_ = 0;
    // A widget holds one layout at a time, so the old grid has to be gone before this one is
    // installed.
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(GridSpacing);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    switch (layoutStyle_) {
    case LayoutStyle::Card: {
        columnCount_ = ColumnCount(width());
        const auto placed = std::min(cards_.size(), devices_.size());
        for (std::size_t i = 0; i < placed; ++i) {
            cards_[i]->SetLayoutStyle(LayoutStyle::Card);
            // Filled row by row: with 3 columns card 4, counted from 0, lands in row 1, column 1,
            // and after 7 cards the cursor points to row 2, column 1.
            grid_->addWidget(cards_[i], static_cast<int>(i) / columnCount_, static_cast<int>(i) % columnCount_);
        }
        nextColumn_ = static_cast<int>(placed) % columnCount_;
        nextRow_ = static_cast<int>(placed) / columnCount_;
        break;
    }
    case LayoutStyle::List:
        columnCount_ = 1;
        for (DeviceWidget* card : cards_) {
            card->SetLayoutStyle(LayoutStyle::List);
            grid_->addWidget(card, nextRow_++, 0);
        }
        break;
    case LayoutStyle::Appliance: {
        // The bay table is built once, with the view (its toggles are hidden).
        if (!bayTable_) {
            // Four columns of 390 and six rows of 165 take 1560 by 990, within the minimum size.
            // Each cell starts with a card without a drive; such cards are not in cards_, so they
            // have no say in UpdateOperationState().
            bayTable_ = new QTableWidget(BayRows, BayColumns, this);
            bayTable_->setMinimumSize(1640, 1080);
            bayTable_->horizontalHeader()->hide();
            bayTable_->verticalHeader()->hide();
            bayTable_->setShowGrid(false);
            bayTable_->setSelectionMode(QAbstractItemView::NoSelection);
            for (int r = 0; r < BayRows; ++r) {
                bayTable_->setRowHeight(r, 165);
            }
            for (int c = 0; c < BayColumns; ++c) {
                bayTable_->setColumnWidth(c, 390);
                for (int r = 0; r < BayRows; ++r) {
                    bayTable_->setCellWidget(
                        r, c, new DeviceWidget(nullptr, LayoutStyle::Appliance, operationType_, options_));
                }
            }
            unmappedLabel_ = new QLabel(tr("Unmapped Devices"), this);
        }
        grid_->addWidget(bayTable_, nextRow_++, 0);
        grid_->addWidget(unmappedLabel_, nextRow_++, 0);
        for (DeviceWidget* card : belowTable_) {
            grid_->addWidget(card, nextRow_++, 0);
        }
        unmappedLabel_->setVisible(HasUnmappedDevices());
        break;
    }
    }
    UpdateOperationState();
}

// The bay layout also counts drives that found their bay taken or have a number above 24; the
// other layouts look at the slot alone. A drive in bay 30 is unmapped in the first and mapped in
// the rest.
bool DeviceView::HasUnmappedDevices() const
{
    if (layoutStyle_ == LayoutStyle::Appliance) {
        return !belowTable_.empty();
    }
    return std::any_of(devices_.begin(), devices_.end(), [](const auto& entry) {
        return entry.second && BayNumber(entry.second->GetStorageDevice()) <= 0;
    });
}

// Needs the bay layout to be built: unmappedLabel_ exists only then, and nextRow_ already points
// past the table in row 0 and the label in row 1.
void DeviceView::PlaceUnmapped(DeviceWidget* card)
{
    card->SetLayoutStyle(LayoutStyle::List);
    grid_->addWidget(card, nextRow_++, 0);
    belowTable_.push_back(card);
    unmappedLabel_->show();
}

void DeviceView::PlaceInBay(DeviceWidget* card, int bay)
{
    // Expects a bay of at least 1. Bay 6 becomes row 1, column 1; for bay 25 the result is not
    // used, as the check below sends the card under the table.
    const int row = (bay - 1) / BayColumns;
    const int column = (bay - 1) % BayColumns;
    if (bay > BayRows * BayColumns) {
        PlaceUnmapped(card);
        return;
    }
    auto* old = qobject_cast<DeviceWidget*>(bayTable_->cellWidget(row, column));
    // A bay another present drive holds keeps it; the newcomer goes below the table.
    if (old && !old->GetUuid().empty() && std::find(cards_.begin(), cards_.end(), old) != cards_.end()) {
        PlaceUnmapped(card);
        return;
    }
    // The card list forgets the old cell widget before the table deletes it.
    if (old) {
        // Finds no links for a cell built with the table, which was never connected. A card whose
        // drive was removed still sits in cards_ and has to leave it here.
        Disconnect(old);
        cards_.erase(std::remove(cards_.begin(), cards_.end(), old), cards_.end());
    }
    card->SetLayoutStyle(LayoutStyle::Appliance);
    bayTable_->setCellWidget(row, column, card);
}

DeviceWidget* DeviceView::FirstCard(const std::string& uuid) const
{
    for (DeviceWidget* card : cards_) {
        if (card->GetUuid() == uuid) {
            return card;
        }
    }
    return nullptr;
}

// The first three links broadcast to all cards, and each card compares the uuid itself where the
// signal carries one. The handles are kept so that Disconnect() can undo exactly these links.
void DeviceView::Connect(DeviceWidget* card)
{
    CardLinks& entry = links_[card];
    entry.links = {
        connect(this, &DeviceView::UpdateEntityInfoForDevice, card, &DeviceWidget::OnUpdateEntityInfoForDevice),
        connect(this, &DeviceView::UpdateWorkflowInfoForDevice, card, &DeviceWidget::OnUpdateWorkflowInfoForDevice),
        connect(this, &DeviceView::ErasureStandardChanged, card, &DeviceWidget::OnErasureStandardChanged),
        connect(card, &DeviceWidget::DeviceOperationCancelled, this, &DeviceView::DeviceOperationCancelled),
        connect(card, &DeviceWidget::SelectionChanged, this, &DeviceView::UpdateOperationState),
    };
}

void DeviceView::Disconnect(DeviceWidget* card)
{
    const auto found = links_.find(card);
    if (found == links_.end()) {
        return;
    }
    for (const QMetaObject::Connection& link : found->second.links) {
        disconnect(link);
    }
    links_.erase(found);
}

void DeviceView::DeviceAdded(device_ptr_t device)
{
    if (!device) {
        return;
    }
    {
        // QMutex is not recursive by default: nothing run inside this block may come back into
        // DeviceAdded() or DeviceRemoved().
        QMutexLocker guard(&mutex_);
        const device_key_t key = device->GetUuid();
        // Has to precede the search for the card's place, whose comparison looks both drives up in
        // devices_.
        devices_.emplace(key, device);
        auto* card = new DeviceWidget(device, layoutStyle_, operationType_, options_, this);
        // The cards go in the order drives are listed, whichever drive answered first.
        const auto at = std::upper_bound(cards_.begin(), cards_.end(), card, [this](DeviceWidget* a, DeviceWidget* b) {
            const auto left = devices_.find(a->GetUuid());
            const auto right = devices_.find(b->GetUuid());
            return left != devices_.end() && right != devices_.end() && left->second && right->second
                && FrontEndRules::ListsBefore(left->second->GetStorageDevice(), right->second->GetStorageDevice());
        });
        // Read before insert(), which invalidates the iterator.
        const bool last = at == cards_.end();
        cards_.insert(at, card);
        switch (layoutStyle_) {
        case LayoutStyle::Appliance: {
            const int bay = BayNumber(device->GetStorageDevice());
            if (bay > 0) {
                PlaceInBay(card, bay);
            } else {
                PlaceUnmapped(card);
            }
            break;
        }
        case LayoutStyle::Card:
            grid_->addWidget(card, nextRow_, nextColumn_);
            if (++nextColumn_ >= columnCount_) {
                nextColumn_ = 0;
                ++nextRow_;
            }
            break;
        case LayoutStyle::List:
            grid_->addWidget(card, nextRow_++, 0);
            break;
        }
        // A preselected drive emits SelectionChanged in the card's constructor, before this link
        // exists; the UpdateOperationState() at the end catches up on it.
        Connect(card);
        // A drive listed before others that are shown already: the cards take their places anew.
        if (!last && layoutStyle_ != LayoutStyle::Appliance) {
            BuildLayout();
        }
    }
    UpdateOperationState();
}

void DeviceView::DeviceRemoved(device_key_t device)
{
    {
        QMutexLocker guard(&mutex_);
        if (DeviceWidget* card = FirstCard(device)) {
            Disconnect(card);
            const auto below = std::find(belowTable_.begin(), belowTable_.end(), card);
            if (layoutStyle_ == LayoutStyle::Appliance && below == belowTable_.end()) {
                // A bay keeps its card, now showing the empty bay.
                card->MarkDeviceRemoved();
            } else {
                if (below != belowTable_.end()) {
                    belowTable_.erase(below);
                }
                // Out of cards_ before deletion, so that no later walk meets a dying card. The
                // deletion itself waits for the event loop, and the other cards keep their cells
                // until the next rebuild.
                cards_.erase(std::remove(cards_.begin(), cards_.end(), card), cards_.end());
                card->hide();
                card->deleteLater();
            }
        }
        devices_.erase(device);
    }
    if (unmappedLabel_) {
        unmappedLabel_->setVisible(HasUnmappedDevices());
    }
    UpdateOperationState();
}

// The argument only names the drive; the card reads the record again through its own pointer.
void DeviceView::DeviceUpdated(device_ptr_t device)
{
    if (!device) {
        return;
    }
    const device_key_t key = device->GetUuid();
    for (DeviceWidget* card : cards_) {
        if (card->GetUuid() == key) {
            card->DeviceUpdated();
        }
    }
    UpdateOperationState();
}

// A view for wiping also takes self-test packets; the other views take just their own type.
bool DeviceView::Counts(std::int32_t type) const
{
    return type == operationType_
        || (operationType_ == static_cast<std::int32_t>(Common::DataStructs::OperationType::Wipe)
            && type == static_cast<std::int32_t>(Common::DataStructs::OperationType::SelfTest));
}

void DeviceView::UpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets)
{
    for (const Common::DataStructs::WipeProgress& packet : packets) {
        if (!Counts(packet.Type)) {
            continue;
        }
        for (DeviceWidget* card : cards_) {
            if (card->IsSelected() && card->GetUuid() == packet.StorageDeviceUUID) {
                card->UpdateProgress(packet);
                break;
            }
        }
    }
    UpdateOperationState();
}

void DeviceView::DeviceOperationFinished(Common::DataStructs::Operation packet)
{
    if (!Counts(packet.Type)) {
        return;
    }
    const std::string key = packet.GetDeviceIdentifier();
    for (DeviceWidget* card : cards_) {
        if (card->IsSelected() && card->GetUuid() == key) {
            // This unselects the card, so a second finish packet for the same drive is ignored
            // until the card is selected again.
            card->OperationFinished(packet);
        }
    }
    UpdateOperationState();
}

void DeviceView::ToggleDeviceSelection(bool selected)
{
    for (DeviceWidget* card : cards_) {
        if (card->isEnabled() && !card->IsRunning() && !card->IsQueued()) {
            card->SetSelected(selected);
        }
    }
    UpdateOperationState();
}

void DeviceView::OnEnableDevices(bool enabled, std::vector<device_key_t> uuids)
{
    if (uuids.size() == 1 && uuids.front() == Common::Hardware::HardwareInfo::Instance().GetComputer().UUID) {
        // A copy: EnableForOperation() emits signals, and a receiver that adds or removes a card
        // would invalidate a walk over cards_.
        for (DeviceWidget* card : std::vector<DeviceWidget*>(cards_)) {
            card->EnableForOperation(enabled);
        }
        return;
    }
    for (const device_key_t& uuid : uuids) {
        if (DeviceWidget* card = FirstCard(uuid)) {
            card->EnableForOperation(enabled);
        }
    }
}

void DeviceView::OnSelectDevicesForOperation(Common::DataStructs::OperationType type, std::vector<device_key_t> uuids)
{
    if (static_cast<std::int32_t>(type) != operationType_) {
        return;
    }
    for (const device_key_t& uuid : uuids) {
        if (DeviceWidget* card = FirstCard(uuid)) {
            card->SetSelected(true);
        }
    }
}

// A running card makes cancelling possible, a selected one that is not queued makes starting
// possible, and one that is neither clears allSelected. One running, one selected and one queued
// card give true, true, false; no cards give false, false, true.
void DeviceView::UpdateOperationState()
{
    bool cancelable = false;
    bool ready = false;
    bool allSelected = true;
    for (const DeviceWidget* card : cards_) {
        if (card->IsRunning()) {
            cancelable = true;
        } else if (card->IsSelected() && !card->IsQueued()) {
            ready = true;
        } else {
            allSelected = false;
        }
    }
    emit SetCancelable(cancelable);
    emit SetReadyForOperation(ready);
    emit AllDevicesSelected(allSelected);
}

std::vector<DeviceWidget*> DeviceView::GetChosenCards() const
{
    std::vector<DeviceWidget*> chosen;
    for (DeviceWidget* card : cards_) {
        if (card->IsSelected() && !card->IsRunning() && !card->IsQueued()) {
            chosen.push_back(card);
        }
    }
    return chosen;
}

std::vector<Common::DataStructs::StorageDevice> DeviceView::GetChosenStorageDevices() const
{
    std::vector<Common::DataStructs::StorageDevice> devices;
    for (const DeviceWidget* card : GetChosenCards()) {
        devices.push_back(card->GetStorageDevice());
    }
    return devices;
}

std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>>
DeviceView::TakeChosenDevicesForOperation()
{
    std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> chosen;
    for (DeviceWidget* card : GetChosenCards()) {
        chosen.emplace_back(card->GetStorageDevice(), card->GetDeviceOptions());
        // Reset() sets the state to Idle, so MarkQueued() has to follow. The card stays selected,
        // which UpdateProgress() requires, and a second call passes over it because it is queued.
        card->Reset();
        card->MarkQueued();
    }
    return chosen;
}

std::vector<std::string> DeviceView::GetCancelableDeviceKeys() const
{
    std::vector<std::string> keys;
    for (const DeviceWidget* card : cards_) {
        if (card->CanCancel()) {
            keys.push_back(card->GetUuid());
        }
    }
    return keys;
}

void DeviceView::SetIndividualConfigDisabled(bool disabled)
{
    for (DeviceWidget* card : cards_) {
        card->SetIndividualConfigDisabled(disabled);
    }
}

void DeviceView::resizeEvent(QResizeEvent* event)
{
    // The column count depends on the width alone, so a change of height needs no rebuild.
    if (layoutStyle_ == LayoutStyle::Card && event->size().width() != event->oldSize().width()) {
        BuildLayout();
    }
    QFrame::resizeEvent(event);
}
