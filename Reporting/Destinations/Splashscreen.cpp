#include "Reporting/Destinations/Splashscreen.h"

#include "common/Utils/Time.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <qrcodegen.hpp>

#include <limits>
#include <vector>

// The splash artwork lives in this static library's resources.
static void InitBootableResources()
{
    Q_INIT_RESOURCE(bootable);
}

namespace Reporting::Destinations {

namespace {

using namespace Common::DataStructs;
namespace Time = Common::Utils::Time;

const QColor green(79, 119, 18);
const QColor red(231, 59, 31);

struct Row {
    QString label;
    QString value;
    QColor colour; // invalid: black at the normal weight
};

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QString YesNo(bool value)
{
    return value ? Splashscreen::tr("Yes") : Splashscreen::tr("No");
}

QString FoundRemoved(bool found, bool removed)
{
    return QStringLiteral("%1 / %2").arg(YesNo(found), YesNo(removed));
}

QString Level(std::int32_t level)
{
    switch (level) {
    case 1:
        return Splashscreen::tr("Unknown");
    case 2:
        return Splashscreen::tr("Clear");
    case 3:
        return Splashscreen::tr("Purge");
    default:
        return {};
    }
}

QString SizeText(std::uint64_t bytes)
{
    return QString::number(double(bytes) / 1e9, 'f', 2);
}

QString MethodText(const Job& job, bool withColon)
{
    switch (static_cast<JobAction>(job.Action)) {
    case JobAction::Erasure:
        return withColon ? Splashscreen::tr("Erasure Method:") : Splashscreen::tr("Erasure Method");
    case JobAction::Verification:
    case JobAction::PartialVerification:
        return withColon ? Splashscreen::tr("Verify Method:") : Splashscreen::tr("Verify Method");
    default:
        return {};
    }
}

QString MethodValue(const Job& job, const Operation& operation)
{
    switch (static_cast<JobAction>(job.Action)) {
    case JobAction::Erasure:
        return operation.WipeOperation ? Text(operation.WipeOperation->PatternName) : QString();
    case JobAction::Verification:
        return Splashscreen::tr("Verify");
    case JobAction::PartialVerification:
        return Splashscreen::tr("Partial Verify");
    default:
        return {};
    }
}

// A loaded resource, or a null image when it is missing or no picture.
QImage Resource(const QString& path)
{
    static const bool registered = (InitBootableResources(), true);
    (void)registered;
    return path.isEmpty() ? QImage() : QImage(path);
}

// Fonts come from the platform's font database, which only a GUI application has.
bool CanPaint()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QImage Canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QFont Font(int pointSize, int weight)
{
    QFont font = QGuiApplication::font();
    font.setPointSize(pointSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

int WrappedHeight(const QFont& font, int width, const QString& text)
{
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, width, std::numeric_limits<int>::max() / 2), Qt::TextWordWrap, text)
        .height();
}

std::vector<Row> CardRows(const Report& report, const Job& job, const Operation& operation, int successfulCount,
                          int otherCount)
{
    using S = Splashscreen;
    std::vector<Row> rows;
    if (otherCount >= 1)
        rows.push_back({ S::tr("Job Result"),
                         S::tr("Failed %1 of %2 Operations").arg(otherCount).arg(otherCount + successfulCount), red });
    rows.push_back(operation.Result == 2 ? Row { S::tr("Action Result"), S::tr("Success"), green }
                                         : Row { S::tr("Action Result"), S::tr("Failure"), red });
    const WipeOperation* wipe = operation.Type == 1 ? operation.WipeOperation.get() : nullptr;
    const VerifyOperation* verify = operation.Type == 2 ? operation.VerifyOperation.get() : nullptr;
    if (wipe && wipe->DCOLockFound && !wipe->DCOLockRemoved && !wipe->DCOLockWarning.empty()) {
        const QString warning = Text(wipe->DCOLockWarning);
        rows.push_back({ S::tr("DCO Locked"), warning, warning == S::tr("Yes") ? QColor() : red });
    }
    if (verify && verify->DCOLockFound)
        rows.push_back({ S::tr("DCO Locked"), S::tr("Yes"), red });
    if (operation.Result != 2) {
        if (wipe) {
            rows.push_back({ S::tr("Dirty Sectors"), QString::number(wipe->DirtySectors), {} });
            rows.push_back({ S::tr("Device Errors"), QString::number(wipe->ReadErrors + wipe->WriteErrors), {} });
            rows.push_back({ S::tr("DCO Found / Removed"), FoundRemoved(wipe->DCOFound, wipe->DCORemoved), {} });
            rows.push_back({ S::tr("HPA Found / Removed"), FoundRemoved(wipe->HPAFound, wipe->HPARemoved), {} });
            rows.push_back({ S::tr("AMAX Found / Removed"), FoundRemoved(wipe->AMAXFound, wipe->AMAXRemoved), {} });
        } else if (verify) {
            rows.push_back({ S::tr("Dirty Sectors"), QString::number(verify->DirtySectors), {} });
            rows.push_back({ S::tr("Read Errors"), QString::number(verify->ReadErrors), {} });
            rows.push_back({ S::tr("DCO Found"), YesNo(verify->DCOFound), {} });
            rows.push_back({ S::tr("HPA Found"), YesNo(verify->HPAFound), {} });
            rows.push_back({ S::tr("AMAX Found"), YesNo(verify->AMAXFound), {} });
        }
    }
    rows.push_back({});
    if (const QString method = MethodText(job, false); !method.isEmpty())
        rows.push_back({ method, MethodValue(job, operation), {} });
    rows.push_back({ S::tr("UUID"), Text(operation.UUID), {} });
    const std::int64_t start = Time::ParseIsoDateTime(operation.StartTime);
    const std::int64_t end = Time::ParseIsoDateTime(operation.EndTime);
    rows.push_back(
        { S::tr("Start Time"), Text(Time::FormatDateTime("dddd, dd MMM yyyy 'at' hh:mm:ss", true, start)), {} });
    rows.push_back({ S::tr("Duration"), Text(Time::DurationToHms(end - start)), {} });
    if (wipe) {
        rows.push_back({ S::tr("NIST Classification Level"), Level(wipe->NistWipeLevel), {} });
        rows.push_back({ S::tr("IEEE Classification Level"), Level(wipe->IeeeErasureLevel), {} });
        const std::pair<QString, std::int32_t> passes[] = {
            { S::tr("Enhanced Secure Erase Passes"), wipe->EnhancedSecureErasePasses },
            { S::tr("Sanitize Device Crypto Erase Passes"), wipe->SanitizeDeviceCryptoErasePasses },
            { S::tr("Sanitize Device Block Erase Passes"), wipe->SanitizeDeviceBlockErasePasses },
            { S::tr("Sanitize Device Overwrite Passes"), wipe->SanitizeDeviceOverwritePasses },
            { S::tr("TCG Firmware-Based Erasure Passes"), wipe->TcgFirmwarePasses },
            { S::tr("Format Unit Passes"), wipe->FormatUnitPasses },
        };
        for (const auto& [label, count] : passes)
            if (count > 0)
                rows.push_back({ label, QString::number(count), {} });
    }
    rows.push_back({});
    rows.push_back({ S::tr("Software Used"),
                     QStringLiteral("%1 %2 (%3)")
                         .arg(Text(report.ProductName), Text(report.ProductVersion), Text(report.KernelVersion)),
                     {} });
    rows.push_back({ S::tr("Job UUID"), Text(job.UUID), {} });
    rows.push_back({});
    const StorageDevice device = report.Hardware.FindStorageDevice(operation.GetDeviceIdentifier());
    rows.push_back({ S::tr("Device Manufacturer"), Text(device.Manufacturer), {} });
    rows.push_back({ S::tr("Device Model"), Text(device.Model), {} });
    rows.push_back({ S::tr("Device Serial"), Text(device.Serial), {} });
    rows.push_back({ S::tr("Device Size (GB)"), SizeText(device.Size), {} });
    return rows;
}

} // namespace

QImage Splashscreen::DrawResultCard(const QString& headerPath, const Report& report, const Job& job,
                                    const Operation& operation, int width, int height, int successfulCount,
                                    int otherCount)
{
    if (!CanPaint())
        return {};
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    painter.setFont(Font(painter.font().pointSize(), 500));
    int y = 100;
    if (const QImage header = Resource(headerPath); !header.isNull()) {
        const QImage scaled = header.scaledToWidth(width, Qt::SmoothTransformation);
        painter.drawImage(0, 0, scaled);
        y = scaled.height() + 40;
    }
    const QFont normal = Font(12, 500);
    const QFont bold = Font(12, 700);
    const int line = QFontMetrics(normal).lineSpacing();
    const int valueWidth = width - 290;
    bool band = false;
    for (const Row& row : CardRows(report, job, operation, successfulCount, otherCount)) {
        const QFont& valueFont = row.colour.isValid() ? bold : normal;
        const int wrapped = WrappedHeight(valueFont, valueWidth, row.value);
        const int rowHeight = (line - 1 + wrapped - 2) / line * line;
        if (band)
            painter.fillRect(40, y, width - 80, rowHeight, Qt::lightGray);
        band = !band;
        painter.setPen(Qt::black);
        painter.setFont(normal);
        painter.drawText(QRect(44, y, 186, line), Qt::AlignLeft | Qt::AlignVCenter, row.label);
        painter.setFont(valueFont);
        painter.setPen(row.colour.isValid() ? row.colour : QColor(Qt::black));
        painter.drawText(QRect(240, y, valueWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                         row.value);
        y += rowHeight;
    }
    return image;
}

QImage Splashscreen::DrawSplashScreen(const QString& headerPath, const QString& footerPath, const Report& report,
                                      const Job& job, const Operation& operation, int width, int height,
                                      const QString& qrText)
{
    // Encoded first: a text too long throws before anything is drawn.
    const qrcodegen::QrCode code
        = qrcodegen::QrCode::encodeText(qrText.toUtf8().constData(), qrcodegen::QrCode::Ecc::LOW);
    if (!CanPaint())
        return {};
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    painter.setFont(Font(painter.font().pointSize(), 500));
    const int tenth = height / 10;
    int y = 0;
    if (const QImage header = Resource(headerPath); !header.isNull()) {
        const QImage scaled = header.scaled(width, 3 * tenth, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(0, 0, scaled);
        y = scaled.height() + 10;
    }

    std::vector<Row> rows;
    rows.push_back({});
    if (operation.Result == 2)
        rows.push_back({ tr("Result:"), tr("Success"), green });
    else if (operation.Result == 3 || operation.Result == 4)
        rows.push_back({ tr("Result:"), tr("Cancelled"), red });
    else
        rows.push_back({ tr("Result:"), tr("Failure"), red });
    if (const QString method = MethodText(job, true); !method.isEmpty())
        rows.push_back({ method, MethodValue(job, operation), {} });
    rows.push_back({ tr("Computer Serial:"), Text(report.Hardware.Computer.Serial), {} });
    const StorageDevice device = report.Hardware.FindStorageDevice(operation.GetDeviceIdentifier());
    rows.push_back({ tr("Target Drive:"), tr("Vendor: %1").arg(Text(device.Manufacturer)), {} });
    rows.push_back({ {}, tr("Model: %1").arg(Text(device.Model)), {} });
    rows.push_back({ {}, tr("Serial: %1").arg(Text(device.Serial)), {} });
    rows.push_back({ {}, tr("Size: %1").arg(SizeText(device.Size) + QStringLiteral(" GB")), {} });

    const QFont label = Font(10, 700);
    const QFont plain = Font(10, 400);
    const QFont coloured = Font(10, 600);
    const int line = QFontMetrics(plain).lineSpacing();
    const int valueWidth = (width / 3 * 2) - 285;
    for (const Row& row : rows) {
        const QFont& valueFont = row.colour.isValid() ? coloured : plain;
        const int wrapped = WrappedHeight(valueFont, valueWidth, row.value);
        const int rowHeight = wrapped + line - ((line + wrapped - 3) % line) - 3;
        painter.setPen(Qt::black);
        painter.setFont(label);
        painter.drawText(QRect(35, y, 200, line), Qt::AlignLeft | Qt::AlignVCenter, row.label);
        painter.setFont(valueFont);
        painter.setPen(row.colour.isValid() ? row.colour : QColor(Qt::black));
        painter.drawText(QRect(250, y, valueWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                         row.value);
        y += rowHeight;
    }

    const int modules = code.getSize();
    const double side = 300.0 / modules;
    const double left = 2 * (width / 3) + 5;
    const double top = 3 * tenth + 30;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int row = 0; row < modules; ++row)
        for (int column = 0; column < modules; ++column)
            if (code.getModule(column, row))
                painter.drawRect(QRectF(left + column * side, top + row * side, side, side));

    if (const QImage footer = Resource(footerPath); !footer.isNull())
        painter.drawImage(0, height - 2 * tenth,
                          footer.scaled(width, 2 * tenth - 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (const QImage watermark(QStringLiteral(":SplashscreenWatermark.png")); !watermark.isNull())
        painter.drawImage(0, height - 40, watermark.scaled(width, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return image;
}

} // namespace Reporting::Destinations
