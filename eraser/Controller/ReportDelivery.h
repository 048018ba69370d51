#pragma once

#include "Device/IDevice.h"
#include "Reporting/ReportingCredentials.h"
#include "Reporting/ReportingOperation.h"
#include "datastructs/StatusMessage.h"
#include "eraser/Controller/ControllerContext.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One report to one destination (folder, share, bootable partition, removable drive,
// fingerprint sector, portal), the choice of a removable drive, destination tests and
// issue reports.
class ReportDelivery {
    Q_DECLARE_TR_FUNCTIONS(Controller)

public:
    // What the delivery asks of the drives and the front ends.
    struct Links {
        std::function<std::vector<device_ptr_t>()> removableDevices;
        // The known drives and their lock, for the fingerprint sector.
        const std::map<std::string, device_ptr_t>& devices;
        QReadWriteLock& devicesLock;
        // Whether a front end answers the removable choice.
        std::function<bool()> removableChoiceAnswered;
    };

    ReportDelivery(const ControllerContext& context, Links links);

    // Saves one report to one destination and fills the entry's results (and a removable
    // drive's target). Pool threads only: a removable choice may ask the user.
    void SaveReportToDestination(Reporting::DestinationInfo& destination, const Common::DataStructs::Report& report,
                                 const QList<Reporting::FileInfo>& files, const Options& given);
    Common::DataStructs::StatusMessage CreateIssueReport(Reporting::ReportingOperation& reporting, QString description,
                                                         QString fileName, bool overwrite);
    // The issue report to the portal, or to one removable drive; the answer is IssueReportSaved.
    void SendIssueReport(const QString& description);
    void SaveIssueReport(const QString& targetUuid, const QString& filename, const QString& description,
                         bool overwrite);
    void TestReportingDestination(const Reporting::ReportingCredentials& credentials);
    QTimeZone GetReportTimeZone() const;
    // The removable drive the user chose to remember, empty when none.
    QString RememberedRemovableTarget() const;

private:
    void SaveToRemovable(Reporting::DestinationInfo& destination, const Common::DataStructs::Report& report,
                         const QList<Reporting::FileInfo>& files, const Options& given);
    // The chosen drive's save (mount, write, its name as the target).
    void SaveToRemovableDrive(Reporting::DestinationInfo& destination, const device_ptr_t& device,
                              const Common::DataStructs::Report& report, const QList<Reporting::FileInfo>& files,
                              const Options& given);

    ControllerContext context;
    Links links;
    QMutex usbReportMutex;
    QMutex shareReportMutex;
    QMutex directoryReportMutex;
    QMutex fingerprintReportMutex;
    QMutex bootableReportMutex;
    // Its own lock: generation on the main thread reads it while a removable save may hold
    // usbReportMutex across a prompt that the main thread answers.
    mutable std::mutex rememberedLock;
    QString rememberedRemovableTarget;
};
