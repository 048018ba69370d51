#pragma once

#include "builder/ErrorStatus.h"
#include "builder/image/DismProgressType.h"
#include "builder/image/DriverInfo.h"
#include "builder/image/WimImageInfo.h"
#include "builder/image/WorkingImage.h"

#include <QList>
#include <QString>

#include <functional>

// One image as DISM sees it, a WIM mounted in a folder or the running Windows, with the
// session opened on it. Every DISM call of the build goes through here; each logs its
// outcome and returns a status of 17 to 22. The destructor closes the session and
// unmounts discarding, so a failed build leaves nothing mounted.
class DismImage {
public:
    using ProgressCallback = std::function<void(DismProgressType, int current, int total)>;

    // DISM's name of the running Windows.
    static const QString OnlineImagePath;

    // The running Windows: never mounted, its session opened on OnlineImagePath.
    DismImage();
    explicit DismImage(const WorkingImage& image);
    ~DismImage();

    DismImage(const DismImage&) = delete;
    DismImage& operator=(const DismImage&) = delete;

    void setProgressCallback(ProgressCallback callback);
    // Image 1 of the WIM, whatever it holds; a no-op once mounted.
    ErrorStatus mountImage(bool readWrite);
    // A failure keeps the image mounted, so that release tries again, discarding.
    ErrorStatus unmountImage(bool commit);
    ErrorStatus openSession();
    ErrorStatus closeSession();
    // A failure's detail is the file name alone; the log has the whole path.
    ErrorStatus addDriver(const QString& driverPath, bool forceUnsigned);
    ErrorStatus removeDriver(const DriverInfo& driver);
    ErrorStatus addPackage(const QString& packagePath);
    // The added drivers, with allDrivers the inbox ones too; empty on failure.
    QList<DriverInfo> getDrivers(bool allDrivers);
    static QList<WimImageInfo> getImageInfo(const QString& wimPath);
    // Closes the session, then unmounts discarding; the outcomes are only logged.
    void release();

    bool mounted() const { return m_mounted; }
    const WorkingImage& image() const { return m_image; }

private:
    bool online() const;

    WorkingImage m_image;
    bool m_mounted = false;
    unsigned int m_session = 0;
    ProgressCallback m_progressCallback;
};
