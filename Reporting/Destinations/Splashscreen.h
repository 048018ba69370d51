#pragma once

#include "datastructs/Job.h"
#include "datastructs/Operation.h"
#include "datastructs/Report.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>

namespace Reporting::Destinations {

// The picture a bootable report drive shows at start: the result card (labelled rows)
// or, with a QR code, the splash layout with header and footer artwork. Needs a
// QGuiApplication (fonts); answers a null image without one.
class Splashscreen {
    Q_DECLARE_TR_FUNCTIONS(Splashscreen)

public:
    static QImage DrawResultCard(const QString& headerPath, const Common::DataStructs::Report& report,
                                 const Common::DataStructs::Job& job, const Common::DataStructs::Operation& operation,
                                 int width, int height, int successfulCount, int otherCount);

    // Throws qrcodegen::data_too_long when the text does not fit in a QR code.
    static QImage DrawSplashScreen(const QString& headerPath, const QString& footerPath,
                                   const Common::DataStructs::Report& report, const Common::DataStructs::Job& job,
                                   const Common::DataStructs::Operation& operation, int width, int height,
                                   const QString& qrText);
};

} // namespace Reporting::Destinations
