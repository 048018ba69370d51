/*
 * Collects wipe progress and results per device and paints them as a full-window board.
 * OnUpdateProgress files each packet under its device's uuid and works out the overall percentage,
 * the time left and the overheating flag; OnDeviceOperationFinished moves a device from the
 * running set to the finished ones and, once none is running, settles the final state. Each of
 * them ends in a repaint, and paintEvent only reads what they stored. Texts and pictures are
 * prepared in the constructor, so painting loads nothing.
 */
#include "Gui/Widgets/Screensaver.h"

#include "Gui/Utils/Initialization.h"
#include "common/Constants.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <BuildSettings.h>

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Translations are looked up under this context, so the catalogue entries for these texts must
// carry the same one.
const char* const kContext = "IOverlay";
// This is the size of the large result marks and also the ring's diameter, so a mark covers
// exactly the ring's square.
constexpr int kMarkExtent = 540;

QString Translated(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

// The version shows at most three of its numbers: 1.2.3.4 as 1.2.3.
QString ShortVersion()
{
    const QString version = QString::fromUtf8(Common::ProductVersion.data(), int(Common::ProductVersion.size()));
    int dots = 0;
    for (int i = 0; i < version.size(); ++i) {
        if (version.at(i) == QLatin1Char('.') && ++dots == 3) {
            return version.left(i);
        }
    }
    // With fewer than three dots the whole version is returned.
    return version;
}

QFont Font(const QPainter& painter, int pointSize, int weight)
{
    // Starting from the painter's own font keeps its family; just size and weight change.
    QFont font = painter.font();
    font.setPointSize(pointSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Draws the text centred in the box at its top and moves the box's top down first.
void Line(QPainter& painter, QRect& box, int down, const QString& text, int pointSize, int weight, int flags = 0)
{
    // Only the top edge moves and the bottom stays, so the box shrinks with each call. The
    // distance runs from the top of the previous item, not from its lower edge.
    box.setTop(box.top() + down);
    painter.setFont(Font(painter, pointSize, weight));
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | flags, text);
}

void Icon(QPainter& painter, QRect& box, int down, const QPixmap& icon, int extent)
{
    // The box is not moved past the icon, so the next call has to step over it: a 46-pixel icon is
    // followed by a step of 50.
    box.setTop(box.top() + down);
    painter.drawPixmap(QRect(box.center().x() - extent / 2, box.top(), extent, extent), icon);
}

} // namespace

// The texts are translated here, once, and keep that language for the life of the object.
Screensaver::Screensaver(const Options& options, QWidget* parent)
    : IOverlay(parent, Qt::FramelessWindowHint)
    , logo_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-corvane.svg"), 35))
    , title_(Translated("%1 | %2 | Version %3")
                 .arg(QStringLiteral("Corvane Quillmere"), QString::fromUtf8(BuildSettings::Edition), ShortVersion()))
    , percentFormat_(QStringLiteral("%1%"))
    , remainingFormat_(Translated("%1 remaining"))
    , background_(Gui::Utils::GetPixmap(QStringLiteral("screensaver-background.png"), QSize(1024, 768)))
    , remoteProcessText_(Translated("Remote process"))
    , remoteErasureText_(Translated("Remote erasure"))
    , remoteNotice_(Translated("This computer is being remotely controlled. Please do not shut it down unless you "
                               "are certain the process has been completed."))
    , failedText_(Translated("Failed"))
    , successText_(Translated("Success"))
    , overheatingText_(Translated("Overheating!"))
    , failureIcon_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-failure.svg"), 44))
    , successIcon_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-success.svg"), 44))
    , warningIcon_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-warning-triangle.svg"), 46))
    , failureMark_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-failure-circle-large.svg"), kMarkExtent))
    , successMark_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-success-circle-large.svg"), kMarkExtent))
    , warningMark_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-warning-circle-large.svg"), kMarkExtent))
    , runningIcon_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-in-progress-black.svg"), 15))
    , failedIcon_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-failed-black.svg"), 15))
    , successfulIcon_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-successful-black.svg"), 15))
    , cancelledIcon_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-canceled-black.svg"), 15))
{
    // Mere pointer movement must reach the central widget's filter, which hides us.
    setMouseTracking(true);
    // Read once: a later change of the session type leaves the board as it is.
    const QString type = QString::fromStdString(options.GetString(Common::OptionNames::CorvaneSessionType));
    remote_ = type.compare(QLatin1String("remote"), Qt::CaseInsensitive) == 0;
}

Screensaver::~Screensaver() = default;

void Screensaver::SetSessionIdentifier(int identifier)
{
    // The number is drawn only in a remote session and only when it is above zero; the initial -1
    // shows nothing.
    sessionIdentifier_ = identifier;
    repaint();
}

void Screensaver::OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets)
{
    // This must be read before the loop below fills running_, or the start of a new batch would go
    // unnoticed.
    const bool nothingRan = running_.isEmpty();
    // A device that finished and started again leaves the finished sets.
    for (const auto& packet : packets) {
        const QString uuid = QString::fromStdString(packet.StorageDeviceUUID);
        // Without this step a restarted device would count as both running and finished, and its
        // old packet would still weigh on the average.
        if (finishedOperations_.contains(uuid)) {
            finishedProgress_.removeIf([&](const Common::DataStructs::WipeProgress& done) {
                return done.StorageDeviceUUID == packet.StorageDeviceUUID;
            });
            finishedOperations_.remove(uuid);
        }
    }
    // The first packets after everything has finished open a new batch: the old results go, and
    // the counters start from nothing. An empty update resets nothing, so the final mark stays up.
    if (nothingRan && !packets.empty()) {
        overallPercent_ = 0;
        secondsRemaining_ = 0;
        overheating_ = false;
        warning_ = false;
        state_ = Running;
        finishedProgress_.clear();
        finishedOperations_.clear();
    }

    double numerator = 0;
    double denominator = 0;
    std::int64_t largestRemaining = 0;
    bool hot = false;
    // Percentages are weighted by the amount of work. A device with work 100 at 50% and one with
    // work 300 at 90% give (5000 + 27000) / 400 = 80%.
    const auto add = [&](const Common::DataStructs::WipeProgress& packet) {
        const double work = static_cast<double>(packet.EstimatedTotalWork);
        numerator += (packet.EstimatedTotalWork == 0 ? 1.0 : work) * packet.OverallPercent;
        denominator += work;
    };
    for (const auto& packet : packets) {
        running_.insert(QString::fromStdString(packet.StorageDeviceUUID), packet);
        add(packet);
        // The longest remaining time stands for the whole batch, since the board is done only when
        // the slowest device is.
        largestRemaining = std::max<std::int64_t>(largestRemaining, packet.SecondsRemaining);
        // Any class other than "normal", in whatever case, counts as hot, an empty one included.
        // The flag is worked out anew from each update.
        if (QString::fromStdString(packet.TemperatureClass).compare(QLatin1String("normal"), Qt::CaseInsensitive)
            != 0) {
            hot = true;
        }
    }
    // Finished devices stay in the average with their last packet, so the ring does not drop back
    // when one of them leaves the running set.
    for (const auto& done : finishedProgress_) {
        add(done);
    }
    overheating_ = hot;
    // When no packet knows its total work, each weighs 1 and the divisor is their number: 40% and
    // 60% give 100 / 2 = 50%.
    if (denominator == 0) {
        denominator = static_cast<double>(packets.size() + static_cast<std::size_t>(finishedProgress_.size()));
    }
    // Nothing to average over counts as nothing done.
    const double percent = denominator == 0 ? 0.0 : numerator / denominator;
    // The cap of 100.01 still rounds to 100 in PercentText and gives exactly 360 whole degrees in
    // paintEvent.
    overallPercent_ = percent > 100 ? 100.01 : percent;
    secondsRemaining_ = largestRemaining;
    repaint();
}

void Screensaver::OnDeviceOperationFinished(Common::DataStructs::Operation operation)
{
    const QString uuid = QString::fromStdString(operation.GetDeviceIdentifier());
    // The last packet must be read before the device is removed. A device that never reported
    // progress yields a default-constructed packet.
    finishedProgress_.append(running_.value(uuid));
    running_.remove(uuid);
    finishedOperations_.insert(uuid, operation);
    // The outcome is settled only when the last running device is done; until then the board goes
    // on showing progress.
    if (running_.isEmpty()) {
        bool warning = false;
        bool failed = false;
        bool cancelled = false;
        for (const auto& finished : std::as_const(finishedOperations_)) {
            for (const auto& exception : finished.Exceptions) {
                // 501 to 506 are informational notes (an SSD, a cryptographic erase, ...).
                if (exception.Id < 501 || exception.Id > 506) {
                    warning = true;
                }
            }
            failed = failed || finished.Result == 5;
            cancelled = cancelled || finished.Result == 3 || finished.Result == 4;
        }
        warning_ = warning;
        // Failure outranks cancellation: results 2, 3 and 5 end in FinishedWithFailures, 2 and 4
        // in FinishedWithCancellations. The warning flag is kept apart and does not change the
        // state.
        state_ = failed ? FinishedWithFailures : cancelled ? FinishedWithCancellations : FinishedSuccessfully;
    }
    repaint();
}

bool Screensaver::HasContent() const
{
    // This is the same condition under which paintEvent draws something, so the two must change
    // together.
    return remote_ || state_ != Idle;
}

QString Screensaver::FormatRemainingTime(std::int64_t seconds)
{
    // 3725 seconds give 1 h 2 m 5 s, and 125 seconds give 2 m 5 s; the numbers are not padded with
    // zeros.
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = (seconds % 3600) / 60;
    const std::int64_t rest = seconds % 60;
    if (hours == 0) {
        return Translated("%1 m %2 s").arg(minutes).arg(rest);
    }
    return Translated("%1 h %2 m %3 s").arg(hours).arg(minutes).arg(rest);
}

QString Screensaver::PercentText() const
{
    // The value is rounded to the nearest whole number, so 99.5 already reads as 100%.
    return percentFormat_.arg(std::lround(overallPercent_));
}

QString Screensaver::RemainingText() const
{
    return remainingFormat_.arg(FormatRemainingTime(secondsRemaining_));
}

int Screensaver::CountResults(std::initializer_list<int> results) const
{
    int count = 0;
    // The operations are keyed by uuid, so a device counts once, with its latest result.
    for (const auto& finished : finishedOperations_) {
        count += std::find(results.begin(), results.end(), finished.Result) != results.end() ? 1 : 0;
    }
    return count;
}

int Screensaver::SuccessfulCount() const
{
    return CountResults({ 2 });
}

int Screensaver::FailedCount() const
{
    return CountResults({ 5 });
}

int Screensaver::CancelledCount() const
{
    return CountResults({ 3, 4 });
}

void Screensaver::paintEvent(QPaintEvent*)
{
    if (!remote_ && state_ == Idle) {
        return;
    }
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The background is stretched to the window and must come first, as everything else is drawn
    // over it.
    painter.drawPixmap(rect(), background_);
    painter.drawPixmap(QRect(30, 30, 35, 35), logo_);

    painter.setPen(Qt::black);
    QRect heading(72, 32, 400, 50);
    painter.setFont(Font(painter, 20, 700));
    painter.drawText(heading, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("corvane"));
    heading.setTop(heading.top() + 30);
    painter.setFont(Font(painter, 8, 400));
    painter.drawText(heading, Qt::AlignLeft, title_);

    if (remote_ && sessionIdentifier_ > 0) {
        const QString digits = QString::number(sessionIdentifier_);
        // Each digit gets 30 pixels and the "ID" label 45: three digits need 135, which puts the
        // left edge at 859 in a window 1024 wide.
        const int b = int(digits.size()) * 30 + 45;
        QRect id(w - 30 - b, 30, b, 45);
        painter.setPen(QColor(76, 76, 76));
        painter.setFont(Font(painter, 24, 700));
        painter.drawText(id, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("ID"));
        id.setLeft(id.left() + 45);
        painter.setPen(Qt::black);
        painter.setFont(Font(painter, 32, 700));
        painter.drawText(id, Qt::AlignBottom, digits);
    }

    const bool finished = state_ != Idle && state_ != Running;
    const QRect ring((w - kMarkExtent) / 2, (h - kMarkExtent) / 2, kMarkExtent, kMarkExtent);
    const QPointF centre = QRectF(ring).center();
    // A finished remote session shows icon and text without the ring. A finished local one still
    // draws the disc here, and the mark goes over it.
    if (!(remote_ && finished)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(240, 240, 240));
        painter.drawEllipse(centre, 270, 270);
        if (state_ == Running && overallPercent_ > 0) {
            // Qt counts angles in sixteenths of a degree from three o'clock, and negative spans
            // run clockwise. 25% therefore starts at the top (90 * 16) and sweeps 90 degrees to
            // the right.
            const int degrees = int(overallPercent_ / 100 * 360);
            painter.setBrush(QColor(219, 40, 40));
            painter.drawPie(ring, 90 * 16, -degrees * 16);
        }
        // The white disc of radius 240 covers the middle of the grey one of radius 270 and of the
        // red pie, which leaves a ring 30 pixels thick.
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, 240, 240);
        painter.setBrush(Qt::NoBrush);
    }

    painter.setPen(Qt::black);
    // All the centred texts share this box. Each Line or Icon call moves its top down, so their
    // order is the order on screen.
    QRect box((w - 420) / 2, (h - 360) / 2, 420, 360);
    if (state_ == Running) {
        if (remote_ && !overheating_) {
            Line(painter, box, 95, remoteProcessText_, 28, 500);
            Line(painter, box, 50, remoteNotice_, 11, 400, Qt::TextWordWrap);
            Line(painter, box, 50, PercentText(), 42, 500);
            Line(painter, box, 60, RemainingText(), 16, 500);
        } else if (remote_) {
            Icon(painter, box, 60, warningIcon_, 46);
            Line(painter, box, 50, overheatingText_, 18, 600);
            Line(painter, box, 50, remoteNotice_, 11, 400, Qt::TextWordWrap);
            Line(painter, box, 50, PercentText(), 42, 500);
            Line(painter, box, 60, RemainingText(), 16, 500);
        } else if (!overheating_) {
            Line(painter, box, 110, PercentText(), 54, 500);
            // The step of 60 suits a percentage at 42 points and grows by 2 pixels per extra
            // point: 84 here at 54 points, 72 below at 48.
            Line(painter, box, 60 + 2 * (54 - 42), RemainingText(), 20, 500);
        } else {
            Icon(painter, box, 80, warningIcon_, 46);
            Line(painter, box, 50, overheatingText_, 20, 700);
            Line(painter, box, 50, PercentText(), 48, 500);
            Line(painter, box, 60 + 2 * (48 - 42), RemainingText(), 18, 500);
        }
    } else if (finished && remote_) {
        // In a remote session, cancellations get the failure icon and text too.
        const bool success = state_ == FinishedSuccessfully;
        Icon(painter, box, 60, success ? successIcon_ : failureIcon_, 44);
        Line(painter, box, 50, remoteErasureText_, 18, 600);
        Line(painter, box, 50, remoteNotice_, 11, 400, Qt::TextWordWrap);
        Line(painter, box, 50, success ? successText_ : failedText_, 42, 500);
    } else if (finished) {
        // Cancellations share the failure mark. A warning matters only after success, where it
        // replaces the success mark.
        const QPixmap& mark = state_ != FinishedSuccessfully ? failureMark_ : warning_ ? warningMark_ : successMark_;
        painter.drawPixmap(ring, mark);
    } else {
        // Only a remote session without any progress yet gets here, because an idle local one
        // returned at the top.
        Line(painter, box, 120, remoteProcessText_, 28, 500);
        Line(painter, box, 50, remoteNotice_, 11, 400, Qt::TextWordWrap);
    }

    if (state_ == Idle) {
        return;
    }
    struct Group {
        const QPixmap* icon;
        int count;
    };
    // The order here is the order on screen from left to right; groups with a count of zero take
    // no space.
    const Group groups[] = { { &runningIcon_, RunningCount() },
                             { &successfulIcon_, SuccessfulCount() },
                             { &failedIcon_, FailedCount() },
                             { &cancelledIcon_, CancelledCount() } };
    int v = 0;
    int drawn = 0;
    for (const Group& group : groups) {
        if (group.count > 0) {
            // The width is summed first so that the row can be centred: 3 running and 12
            // successful take 45 + 50 + 5 = 100 pixels.
            v += (group.count >= 10 ? 50 : 45) + (drawn++ > 0 ? 5 : 0);
        }
    }
    QRect row(w / 2 - v / 2 + 8, h - 60, v, 15);
    painter.setFont(Font(painter, 10, 600));
    bool first = true;
    // These steps have to stay in line with the widths summed above: 5 between groups, 20 for the
    // icon, then 20 for the count, or 25 from ten up.
    for (const Group& group : groups) {
        if (group.count <= 0) {
            continue;
        }
        if (!first) {
            row.setLeft(row.left() + 5);
        }
        first = false;
        painter.drawPixmap(QRect(row.left(), row.top(), 15, 15), *group.icon);
        // setLeft leaves the right edge in place, so the text gets what remains of the row.
        row.setLeft(row.left() + 20);
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("(%1)").arg(group.count));
        row.setLeft(row.left() + (group.count >= 10 ? 25 : 20));
    }
}
