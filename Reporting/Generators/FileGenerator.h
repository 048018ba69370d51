#pragma once

#include "Reporting/IGenerator.h"

#include <QString>

namespace Reporting::Generators {

// The naming that every generator shares.
class FileGenerator : public IGenerator {
public:
    // The device path of the report's only drive; empty for several drives or none.
    QString GetTarget(const Common::DataStructs::Report& report) const;
    // The pattern (or the default one) resolved against the report and made one safe path
    // element.
    QString GetFileName(const Common::DataStructs::Report& report) const;

    // The option report-filename-pattern; empty means the default.
    QString pattern;
};

} // namespace Reporting::Generators
