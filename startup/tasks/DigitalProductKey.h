#pragma once

#include "startup/core/SystemInfo.h"
#include "startup/core/WindowsInfo.h"
#include "startup/tasks/IAction.h"
#include "startup/tasks/Oa3Config.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class QDomDocument;
class QDomElement;

// "Installing": obtains a digital product key for this computer from the key provider
// server through Microsoft's OEM activation tool, installs it into Windows, has the tool
// report it, completes the report with the serial number and sends it to the key-report
// server. Each attempt works with files of its own in a private working folder.
class DigitalProductKey : public IAction {
    Q_OBJECT

public:
    DigitalProductKey(const SystemInfo& system, const WindowsInfo& windows, QObject* parent = nullptr);
    ~DigitalProductKey() override;

    void loadOptions(const StartupOptions& options) override;

    // Empty when the folder could not be made.
    QString workingDirectory() const;

    // Whether text is a product key ("five groups of five letters or digits") and an
    // identifier (decimal digits) safe to hand to the licensing script and a file name.
    static bool isValidProductKey(const QString& text);
    static bool isValidProductKeyId(const QString& text);

public slots:
    void start() override;

signals:
    void keyInformationCreated(const QString& dpk, const QString& pkid);

protected:
    bool prepareSessionFiles();
    bool serverReachable() const;
    bool assembleKey();
    bool injectKey();
    bool reportKey();
    bool uploadReports();

private:
    // Runs the tool to its end; false when it was cancelled, crashed or exited non-zero.
    bool runTool(const QStringList& arguments);
    // The tool's XML output, or false with the cause logged.
    bool readReportedXml(QDomDocument& document, bool detailed) const;
    static void removeTemporaryFile(const QString& path);
    static void setReportElement(QDomDocument& document, QDomElement& root, const QString& name, const QString& text,
                                 const QString& anchor, bool after);
    void copyToOutput(const QString& source, const QString& target) const;

    QString m_productKey;
    QString m_productKeyId;
    QString m_attemptId;
    bool m_ready = false;
    bool m_sshInitialized = false;
    QString m_serialNumber;
    QTemporaryDir m_workDir;
    QString m_outputDirectory;
    QByteArray m_privateKey;
    QString m_oa3ToolPath;
    QString m_serverConfigPath;
    QString m_reportConfigPath;
    Oa3Config m_oa3Config;
};
