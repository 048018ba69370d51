#include "Gui/Screens/SectorViewer.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/BasicDeviceItemDelegate.h"
#include "Gui/Widgets/DeviceListView.h"
#include "Gui/Widgets/HexData.h"
#include "Gui/Widgets/HexView.h"
#include "Gui/Widgets/ScrollArea.h"
#include "Gui/Widgets/SectorView.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/StatisticMessage.h"

#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>

SectorViewer::SectorViewer(CommunicationSessionWorker& sessionWorker, QWidget* parent)
    : AbstractScreen(tr("Devices"), parent)
    , sessionWorker_(sessionWorker)
{
    setFocusPolicy(Qt::TabFocus);
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout())) {
        outer->setContentsMargins(20, 20, 20, 20);
        outer->setSpacing(30);
    }

    auto* content = new QWidget;
    content->setContentsMargins(0, 0, 0, 0);
    auto* row = Gui::Utils::CreateHBoxLayout(content);
    row->setSpacing(30);

    deviceList_ = new DeviceListView;
    deviceList_->setSpacing(5);
    deviceList_->setMinimumWidth(300);
    deviceList_->setMaximumWidth(400);
    delegate_ = new BasicDeviceItemDelegate(this);
    deviceList_->setItemDelegate(delegate_);
    row->addWidget(deviceList_);

    panel_ = new SectorView;
    panel_->setEnabled(false);
    row->addWidget(panel_);
    row->addStretch();

    ContentLayout()->addWidget(Gui::Utils::CreateScrollArea(content, true), 1);

    connect(panel_, &SectorView::ReadDataRequest, this, &SectorViewer::OnPanelRequest);
    connect(this, &SectorViewer::OnDataRead, this, &SectorViewer::OnAnswer);
    connect(this, &SectorViewer::EnableDevices, deviceList_, &DeviceListView::EnableDevices);
    connect(deviceList_, &DeviceListView::DeviceSelected, this, &SectorViewer::OnDeviceSelected);
    connect(deviceList_, &DeviceListView::ClearSelection, this, [this] {
        waiting_.reset();
        panel_->Clear();
    });
}

void SectorViewer::DeviceUpdated(device_ptr_t device)
{
    if (device) {
        deviceList_->AddOrUpdateDevice(device->GetStorageDevice());
    }
}

void SectorViewer::DeviceRemoved(device_key_t device)
{
    deviceList_->RemoveDevice(device);
    if (deviceList_->Model()->rowCount() == 0) {
        panel_->setEnabled(false);
    }
}

void SectorViewer::OnDeviceSelected(Common::DataStructs::StorageDevice device)
{
    sessionWorker_.AddStatisticMessage(StatisticMessage(StatisticMessage::FeatureUsage, QStringLiteral("sector_viewer"),
                                                        QStringLiteral("true"), true));
    // A request still waiting was for the drive shown before.
    waiting_.reset();
    panel_->SetDevice(device);
    panel_->setEnabled(true);
}

SectorViewer::Request SectorViewer::Shown() const
{
    const HexView* hex = panel_->Hex();
    return { QString::fromStdString(hex->Data().device.UUID), hex->CurrentSector() };
}

void SectorViewer::OnPanelRequest(const QString& uuid, std::uint64_t sector)
{
    const Request request { uuid, sector };
    if (inFlight_) {
        waiting_ = request;
        return;
    }
    Send(request);
}

void SectorViewer::Send(const Request& request)
{
    // Marked before the emit: an unknown drive is answered inside it.
    inFlight_ = request;
    emit ReadDataRequest(request.uuid, request.sector);
}

void SectorViewer::OnAnswer(const QByteArray& sectorData)
{
    if (!inFlight_) {
        return;
    }
    const Request answered = *inFlight_;
    inFlight_.reset();
    if (waiting_) {
        const Request next = *waiting_;
        waiting_.reset();
        if (!(next == answered)) {
            // The panel moved on meanwhile: these bytes belong to no sector it shows.
            Send(next);
            return;
        }
    }
    if (answered == Shown()) {
        emit panel_->OnDataRead(sectorData);
    }
}
