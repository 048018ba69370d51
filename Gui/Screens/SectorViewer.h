#pragma once

#include "Device/IDevice.h"
#include "Gui/Screens/AbstractScreen.h"
#include "datastructs/StorageDevice.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class BasicDeviceItemDelegate;
class CommunicationSessionWorker;
class DeviceListView;
class SectorView;

// Shows any drive's raw sectors one at a time, read only: the drives on the left, the
// chosen drive's sector on the right.
//
// Answers carry no sector number, so one read is in flight at a time and only the
// panel's latest further request waits behind it; an answer reaches the panel only
// when it is for the sector the panel shows, so bytes never appear under another
// sector's offsets.
class SectorViewer : public AbstractScreen {
    Q_OBJECT

public:
    explicit SectorViewer(CommunicationSessionWorker& sessionWorker, QWidget* parent = nullptr);

    DeviceListView* DeviceList() const { return deviceList_; }
    SectorView* Panel() const { return panel_; }

signals:
    void ReadDataRequest(QString uuid, std::uint64_t sector);
    void OnDataRead(QByteArray sectorData);
    void EnableDevices(bool enabled, std::vector<std::string> uuids);

public slots:
    void DeviceUpdated(device_ptr_t device);
    void DeviceRemoved(device_key_t device);

private slots:
    void OnDeviceSelected(Common::DataStructs::StorageDevice device);

private:
    struct Request {
        QString uuid;
        std::uint64_t sector = 0;
        bool operator==(const Request&) const = default;
    };

    void OnPanelRequest(const QString& uuid, std::uint64_t sector);
    void OnAnswer(const QByteArray& sectorData);
    void Send(const Request& request);
    Request Shown() const;

    CommunicationSessionWorker& sessionWorker_;
    DeviceListView* deviceList_ = nullptr;
    BasicDeviceItemDelegate* delegate_ = nullptr;
    SectorView* panel_ = nullptr;
    std::optional<Request> inFlight_;
    std::optional<Request> waiting_;
};
