#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Tells of volumes that arrive or leave, from the system's device-change broadcasts.
class DeviceListener : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit DeviceListener(QObject* parent = nullptr);
    ~DeviceListener() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void deviceUpdate();
};
