#pragma once

#include "builder/ErrorStatus.h"
#include "builder/image/BuildStage.h"
#include "builder/image/Options.h"

#include "builder/image/DismImage.h"
#include "builder/image/WorkingImage.h"
#include "builder/package/ToolInfo.h"
#include "builder/services/WifiDetails.h"

#include <chrono>
#include <memory>

#include <QList>
#include <QString>
#include <QThread>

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

    WorkingImage m_workingImage;
    std::unique_ptr<DismImage> m_dismImage;
    QList<ErrorStatus> m_exceptions;
    // How long an outside tool (expand) may run before it is killed.
    std::chrono::milliseconds m_toolTimeout { 30000 };
};
