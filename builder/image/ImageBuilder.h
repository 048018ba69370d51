#pragma once

#include "builder/ErrorStatus.h"
#include "builder/image/BuildStage.h"
#include "builder/image/DismImage.h"
#include "builder/image/Options.h"
#include "builder/image/WorkingImage.h"

#include <QList>
#include <QString>
#include <QThread>

#include <memory>

// The build thread: run performs the whole build on its own copy of the options and
// reports through the signals below, all emitted on the build thread, then finished.
class ImageBuilder : public QThread {
    Q_OBJECT

public:
    explicit ImageBuilder(Options options, QObject* parent = nullptr);

    const Options& options() const { return m_options; }

signals:
    void progressChanged(int current, int maximum);
    void stageChanged(BuildStage stage, const QString& description);
    // Once, when the build stops on an error.
    void fatalErrorOccurred(const ErrorStatus& status);
    // The failures the build went on past, at its end.
    void buildExceptionsOccurred(const QList<ErrorStatus>& exceptions);

protected:
    // No image source is built in yet: the build stops at once with code 24.
    void run() override;

private:
    Options m_options;

    // Device stacks: the camera, wired 802.1x and Bluetooth edits of the mounted image.
    ErrorStatus injectUvcWinUsb();
    ErrorStatus inject8021xStack();
    void queueBluetoothVendorDrivers();
    ErrorStatus installBluetoothStack();
    // Their tests run the steps on a mounted test image without a whole build.
    friend class DeviceStackAccess;
    // Least state until the build core's members land; the lead drops these three at merge.
    WorkingImage m_workingImage;
    std::unique_ptr<DismImage> m_dismImage;
    QList<ErrorStatus> m_exceptions;
};
