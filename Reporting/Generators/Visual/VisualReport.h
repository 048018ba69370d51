#pragma once

#include "Reporting/Generators/Visual/Section.h"
#include "Reporting/Generators/Visual/VisualReportOptions.h"
#include "datastructs/Report.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

namespace Reporting::Generators::Visual {

// The human-readable report: builds its sections from a finished report and hands each
// to the renderer at once.
class VisualReport {
    Q_DECLARE_TR_FUNCTIONS(VisualReport)

public:
    using JobPtr = std::shared_ptr<Common::DataStructs::Job>;
    using OperationPtr = std::shared_ptr<Common::DataStructs::Operation>;

    virtual ~VisualReport() = default;
    // Without a dot.
    virtual std::string Extension() const = 0;
    // A new document with its first page and header.
    virtual void Begin(const std::string& title) = 0;
    // Draws at once and fills the section's layout fields.
    virtual void RenderSection(Section& section) = 0;
    // Writes the document to a new temporary file; its path, empty when nothing was written.
    virtual std::string Save() = 0;

    // Every section of the report; the path of the written document, empty for a report
    // without operations.
    std::string Create(const Common::DataStructs::Report& report, const VisualReportOptions& options);

    static Item BuildTestResultItem(const Common::DataStructs::TestResultInfo& result);

protected:
    void AddOperationInfoSection(const Common::DataStructs::Report& report, const JobPtr& job,
                                 const OperationPtr& operation);
    void AddErasureSection(const Common::DataStructs::Report& report, const JobPtr& job, const OperationPtr& operation);
    void AddVerificationSection(const Common::DataStructs::Report& report, const JobPtr& job,
                                const OperationPtr& operation);
    void AddReimagingSection(const Common::DataStructs::Report& report, const JobPtr& job,
                             const OperationPtr& operation);
    void AddDiagnosticsOverviewSection(const std::vector<Common::DataStructs::TestResultInfo>* results);
    void AddHardwareSection(const Common::DataStructs::Hardware& hardware);
    void AddUserFieldsItem(Section& section, const Common::DataStructs::Job& job) const;

    // A new path in the temporary folder, without extension.
    static std::string MakeTempFilePath();

    VisualReportOptions options;

private:
    // The items every operation section shares, by label.
    struct CommonItems {
        Item result;
        std::vector<Item> failureReason;
        std::vector<Item> details;
    };
    CommonItems BuildCommonItems(const Common::DataStructs::Report& report, const Common::DataStructs::Job& job,
                                 const Common::DataStructs::Operation& operation) const;
    std::string HeaderTitle(const Common::DataStructs::Report& report,
                            const Common::DataStructs::Operation& first) const;
};

} // namespace Reporting::Generators::Visual
