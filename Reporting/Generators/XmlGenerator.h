#pragma once

#include "Reporting/Generators/FileGenerator.h"
#include "Reporting/Generators/XmlTreeWriter.h"

#include <QCoreApplication>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Reporting::Generators {

// The signed XML report: the document frame, the erasure and verification entries and the
// disk sections, then the signature over the canonical text.
class XmlGenerator : public FileGenerator {
    Q_DECLARE_TR_FUNCTIONS(FileGenerator)

public:
    using OperationPtr = std::shared_ptr<Common::DataStructs::Operation>;

    // clockFromConsole: the time came from the management console ("mc"), else "bios".
    XmlGenerator(bool clockFromConsole, const QTimeZone& reportTimeZone);

    FileInfo Create(const Common::DataStructs::Report& report) override;
    // The complete signed document as UTF-8.
    std::string ToXml(const Common::DataStructs::Report& report) const;
    // The issue-report document with the bundle at bundlePath sealed inside it.
    FileInfo ToIssueReportXml(const Common::DataStructs::Report& report, const std::string& bundlePath,
                              const QString& comment) const;

    // Points in time in the report time zone.
    QString IsoTime(const std::string& iso) const;
    QString EpochTime(std::int64_t seconds) const;

private:
    void WriteDescription(XmlTreeWriter& writer, const Common::DataStructs::Report& report, std::uint64_t productId,
                          const QString& date) const;
    void WriteErasure(XmlTreeWriter& writer, const Common::DataStructs::Hardware& hardware,
                      const OperationPtr& operation) const;
    void WriteVerification(XmlTreeWriter& writer, const Common::DataStructs::Hardware& hardware,
                           const OperationPtr& operation) const;
    void WriteFindings(XmlTreeWriter& writer, const QString& name,
                       const Common::DataStructs::Operation& operation) const;
    void WriteStep(XmlTreeWriter& writer, int number, const Common::DataStructs::ActionDetails& step,
                   const Common::DataStructs::StorageDevice& device, bool inVerification) const;
    void WriteDisk(XmlTreeWriter& writer, const Common::DataStructs::StorageDevice& device, const QString& name,
                   const std::vector<OperationPtr>& selfTests, const OperationPtr& operation) const;
    void WriteSmartAndLogs(XmlTreeWriter& writer, const Common::DataStructs::StorageDevice& device,
                           const std::vector<OperationPtr>& selfTests) const;
    void WriteSystem(XmlTreeWriter& writer, const Common::DataStructs::Hardware& hardware,
                     const std::vector<OperationPtr>& hardwareTests,
                     const std::vector<Common::DataStructs::KeyValueEntry>& entityInfos,
                     const std::shared_ptr<Common::DataStructs::Workflow>& workflow) const;
    void WriteComputer(XmlTreeWriter& writer, const Common::DataStructs::Hardware& hardware,
                       const std::vector<Common::DataStructs::KeyValueEntry>& entityInfos,
                       const std::shared_ptr<Common::DataStructs::Workflow>& workflow) const;
    void WriteMemory(XmlTreeWriter& writer, const Common::DataStructs::Hardware& hardware) const;
    void WriteDeviceLists(XmlTreeWriter& writer, const Common::DataStructs::Hardware& hardware,
                          const std::vector<OperationPtr>& hardwareTests) const;
    void WriteUsbPorts(XmlTreeWriter& writer, const std::vector<OperationPtr>& hardwareTests) const;
    void WriteHardwareTests(XmlTreeWriter& writer, const OperationPtr& operation) const;
    void WriteTestResult(XmlTreeWriter& writer, const Common::DataStructs::HardwareTestOperation& tests,
                         const QString& name, std::int32_t id) const;
    void WriteReimage(XmlTreeWriter& writer, const OperationPtr& operation) const;
    void WriteUserData(XmlTreeWriter& writer, const Common::DataStructs::Report& report) const;
    // systemLevel: written into the system section, where item records appear only when
    // the workflow asks for them; nested: a sub-workflow inside its item's record.
    void WriteWorkflow(XmlTreeWriter& writer, const std::shared_ptr<Common::DataStructs::Workflow>& workflow,
                       bool systemLevel, bool nested) const;
    void WriteEntityInfos(XmlTreeWriter& writer, const std::vector<Common::DataStructs::KeyValueEntry>& entries) const;

    bool clockFromConsole;
    QTimeZone reportTimeZone;
};

// The report name of an erasure step from its progress state; the TCG word comes from the
// drive's TCG version. Empty when the state has none.
QString StepTypeText(std::uint32_t state, std::int32_t tcgVersion);
QString HpaRegionStatus(const XmlGenerator::OperationPtr& operation, bool hpaPresent, bool amaxPresent);
QString DcoRegionStatus(const XmlGenerator::OperationPtr& operation, bool dcoPresent, bool dcoLocked);
// "tcg <class> <methods>" as a feature leaf when supported.
void AddTcgFeature(XmlTreeWriter& writer, const QString& classWord, const QString& methodWords, bool supported);

} // namespace Reporting::Generators
