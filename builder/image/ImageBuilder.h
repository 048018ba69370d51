#pragma once

#include "builder/ErrorStatus.h"
#include "builder/image/BuildStage.h"
#include "builder/image/DismImage.h"
#include "builder/image/Options.h"
#include "builder/image/StatisticMessage.h"
#include "builder/image/WimImageInfo.h"
#include "builder/image/WorkingImage.h"
#include "builder/package/ToolInfo.h"
#include "builder/services/WifiDetails.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <memory>

class ImageDestination;
class ImageSource;

// The build thread: run performs one whole build on its own copy of the options and
// reports only through the signals below, all emitted on the build thread, and through
// the two flags, which the owner reads once the thread has finished. A cancel is
// requestInterruption, which run tests at fixed points.
class ImageBuilder : public QThread {
    Q_OBJECT

public:
    // The fixed pause after the exceptions are reported and before the statistics
    // thread is ended, and the longest wait for that thread.
    static constexpr std::chrono::milliseconds Pause { 500 };
    static constexpr std::chrono::milliseconds StatisticsWait { 3000 };

    explicit ImageBuilder(const Options& options, QObject* parent = nullptr);
    ~ImageBuilder() override;

    // Replaces the options of the next build; only while the thread is not running.
    void setOptions(const Options& options);
    const Options& options() const { return m_options; }
    bool isCanceled() const { return m_canceled; }
    bool hasFailed() const { return m_failed; }

    // Both fixed pauses of a build; tests shorten them.
    void setPause(std::chrono::milliseconds pause) { m_pause = pause; }

signals:
    void progressChanged(int current, int maximum);
    void stageChanged(BuildStage stage, const QString& description);
    // Once, when the build stops on an error.
    void fatalErrorOccurred(const ErrorStatus& errorCode);
    // The failures a successful build went on past, after its Finished stage.
    void buildExceptionsOccurred(const QList<ErrorStatus>& exceptions);
    // Usage events, delivered directly on the build thread to that build's worker.
    void sendStatisticMessage(const StatisticMessage& message);
    void sendStatisticMessages(const QList<StatisticMessage>& messages);

protected:
    void run() override;

private:
    // Emits the stage unless a cancel is pending; Canceled always.
    void setStage(BuildStage stage, const QString& description);
    std::unique_ptr<ImageSource> createImageSource(bool fallback) const;
    std::unique_ptr<ImageDestination> createDestination() const;
    // Copies what the files import from the host into the image: 44 with the names
    // found nowhere; the files that cannot be parsed are collected (43).
    ErrorStatus scanDependencies(const QStringList& files);
    // The statistics batch of the build's configuration, computer and product.
    void sendBuildStatistics();

    // The steps from the product's choice to the saved medium; each returns false once
    // the build has stopped or taken the cancel path.
    bool buildFromProduct();
    bool buildFromSource(ImageSource& source, ToolInfo product);
    bool editMountedImage(ImageSource& source, ToolInfo& product, const QList<WimImageInfo>& images);
    void copyArm64GraphicsFiles(const QList<WimImageInfo>& images);
    // The working folder with all below it (copies, the mount folder), when there is one.
    void removeWorkingFolder();
    // Emits the fatal error and marks the build failed; false, for the caller to return.
    bool stop(const ErrorStatus& status);
    // The cancel path: Canceled, the flag; false, for the caller to return.
    bool cancel();
    // True while the build goes on; the cancel path when interruption was requested.
    bool interruptionTest();
    // Appends a failure to the exceptions; success is not kept.
    void collect(const ErrorStatus& status);
    void startStatistics();
    void endStatistics();

    std::unique_ptr<DismImage> m_dismImage;
    QThread m_statisticsThread;
    Options m_options;
    WorkingImage m_workingImage;
    QList<ErrorStatus> m_exceptions;
    bool m_canceled = false;
    bool m_failed = false;
    std::chrono::milliseconds m_pause = Pause;

    // Device stacks: the camera, wired 802.1x and Bluetooth edits of the mounted image.
    ErrorStatus injectUvcWinUsb();
    ErrorStatus inject8021xStack();
    void queueBluetoothVendorDrivers();
    ErrorStatus installBluetoothStack();
    // Their tests run the steps on a mounted test image without a whole build.
    friend class DeviceStackAccess;

    // Image edits: drivers, fonts and certificates, product configuration, start entry
public:
    // The running Windows' out-of-box drivers of the system classes, appended to the
    // options' Drivers; a session that cannot be opened is collected (39).
    void includeSystemDrivers();
    // Installs the options' Drivers in order, then the Bluetooth inbox drivers when the
    // product has that stack. False when interruption was asked for after an entry: the
    // caller takes the cancel path.
    bool installDrivers(const ToolInfo& product);
    ErrorStatus addDriver(const QString& path, bool forceUnsigned);
    void addDriverFolder(const QString& folder, bool includeCabinets);
    // A cabinet the tool cannot expand in time, or refuses, installs nothing (23).
    void addDriverCabinet(const QString& path);
    void stageInboxDriver(const QString& infName);
    ErrorStatus copySystemCertificates();
    ErrorStatus injectFonts(const ToolInfo& product);
    ErrorStatus copyFileFromConfigVariables(const ToolInfo& product);
    // The text with every {{variable}} replaced. A value holding CR, LF or NUL, or with
    // quote (a line of startnet.cmd) a double quote, sets status to 39 naming the variable.
    // With quote a value is also made safe for cmd: % doubled, quoted when it holds a blank
    // or one of & | < > ^ ( ).
    QString replaceConfigVariables(const ToolInfo& product, const QString& text, bool quote, ErrorStatus& status);
    ErrorStatus replaceVariablesInFiles(const ToolInfo& product);
    ErrorStatus createStartupEntry(const ToolInfo& product);
    bool exportWifiProfile(const QString& path, QString& profileName, const WifiDetails& details);

private:
    friend class ImageEditsAccess;

    // How long an outside tool (expand) may run before it is killed.
    std::chrono::milliseconds m_toolTimeout { 30000 };
};
