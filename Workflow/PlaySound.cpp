#include "Workflow/PlaySound.h"

#include "Workflow/MediaSoundPlayer.h"
#include "common/Utils/JsonReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>

#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

std::mutex factoryLock;
std::function<std::unique_ptr<SoundPlayer>()> playerFactory;

std::unique_ptr<SoundPlayer> MakePlayer()
{
    {
        std::lock_guard<std::mutex> guard(factoryLock);
        if (playerFactory)
            return playerFactory();
    }
    return std::make_unique<MediaSoundPlayer>();
}

// Before the sound has loaded its length is not known: the longest built-in one.
constexpr std::int64_t LongestSoundSeconds = 3;
constexpr std::int64_t SpareSeconds = 5;

} // namespace

void PlaySound::SetPlayerFactory(std::function<std::unique_ptr<SoundPlayer>()> factory)
{
    std::lock_guard<std::mutex> guard(factoryLock);
    playerFactory = std::move(factory);
}

QUrl PlaySound::SourceOf(const QString& sampleType)
{
    if (sampleType.compare(QLatin1String("information"), Qt::CaseInsensitive) == 0)
        return QUrl(QStringLiteral("qrc:Sounds/information.wav"));
    if (sampleType.compare(QLatin1String("warning"), Qt::CaseInsensitive) == 0)
        return QUrl(QStringLiteral("qrc:Sounds/warning.wav"));
    return QUrl(QStringLiteral("qrc:Sounds/error.wav"));
}

int PlaySound::LoopsFor(std::int32_t wantedSeconds, std::int64_t soundSeconds)
{
    // A sound shorter than a second counts as one, so the division is never by zero.
    const std::int64_t length = std::max<std::int64_t>(soundSeconds, 1);
    if (length >= wantedSeconds)
        return 1;
    return static_cast<int>((wantedSeconds + length - 1) / length);
}

PlaySound::PlaySound(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    namespace Json = Common::Utils::JsonReader;
    m_duration = Json::GetInt(item, "duration");
    AddParameter("duration", std::to_string(m_duration));
    const std::string type = Json::GetString(item, "soundSampleType");
    m_sampleType = QString::fromStdString(type);
    AddParameter("soundSampleType", type);
}

PlaySound::PlaySound(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool PlaySound::Run()
{
    m_finished = false;
    std::unique_ptr<SoundPlayer> player = MakePlayer();
    SoundPlayer* raw = player.get();
    QDeadlineTimer deadline(
        std::chrono::seconds(std::max<std::int64_t>(m_duration, LongestSoundSeconds) + SpareSeconds));
    connect(raw, &SoundPlayer::Loaded, raw, [this, raw, &deadline](qint64 milliseconds) {
        const std::int64_t seconds = std::max<std::int64_t>(milliseconds / 1000, 1);
        const int loops = LoopsFor(m_duration, seconds);
        deadline.setRemainingTime(std::chrono::seconds(seconds * loops + SpareSeconds));
        raw->Play(loops);
    });
    connect(raw, &SoundPlayer::Stopped, raw, [this] {
        m_finished = true;
    });
    connect(raw, &SoundPlayer::Failed, raw, [this](int error, const QString& text) {
        qCWarning(lcWorkflow) << "Playback error" << error << "encountered" << text;
        m_finished = true;
    });
    raw->Load(SourceOf(m_sampleType));
    while (!m_finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!m_finished)
        qCWarning(lcWorkflow) << "Playback did not end in time; the sound is stopped";
    // Deleted here rather than later: the run's thread may be a pool thread that never
    // turns its event loop again, and the handlers above refer to this run.
    player->disconnect();
    player.reset();
    SetStatus("success");
    return true;
}

} // namespace Workflows
