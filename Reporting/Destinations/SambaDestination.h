#pragma once

#include "Reporting/Destinations/FileDestination.h"
#include "Reporting/ReportingCredentials.h"
#include "common/Utils/NetworkShareConfig.h"

namespace Reporting::Destinations {

// Writes the report files into a network share, attached to a free drive letter for
// the one save or test and always detached afterwards.
class SambaDestination : public FileDestination {
    Q_DECLARE_TR_FUNCTIONS(SambaDestination)

public:
    explicit SambaDestination(const ReportingCredentials& credentials);

    Common::DataStructs::StatusMessageList Save(const Common::DataStructs::Report& report,
                                                const QList<FileInfo>& files) override;
    // Connects and disconnects; writes nothing.
    Common::DataStructs::StatusMessage Test() override;

private:
    bool Connect();

    Common::Utils::NetworkShareConfig shareConfig;
    int security = 0; // 0 None, 1 NTLMv2, 2 NTLMv2i, 3 All
};

} // namespace Reporting::Destinations
