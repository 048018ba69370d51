#include "Workflow/MainWorkflow.h"
#include "Workflow/PlaySound.h"
#include "Workflow/SoundPlayer.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/ScriptedWorkflowHost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>

using Workflows::MainWorkflow;
using Workflows::PlaySound;

namespace {

// Loads at once with a scripted length, notes what it was asked for and stops (or
// fails) right after it was told to play.
class FakePlayer : public Workflows::SoundPlayer {
public:
    struct Script {
        qint64 lengthMilliseconds = 2000;
        bool fail = false;
        bool neverLoads = false;
    };
    struct Seen {
        QUrl source;
        int loops = -1;
        QThread* thread = nullptr;
    };

    FakePlayer(Script script, Seen& seen)
        : m_script(script)
        , m_seen(seen)
    {
    }

    void Load(const QUrl& source) override
    {
        m_seen.source = source;
        m_seen.thread = QThread::currentThread();
        if (m_script.neverLoads)
            return;
        QTimer::singleShot(0, this, [this] {
            if (m_script.fail)
                emit Failed(1, QStringLiteral("scripted failure"));
            else
                emit Loaded(m_script.lengthMilliseconds);
        });
    }

    void Play(int loops) override
    {
        m_seen.loops = loops;
        QTimer::singleShot(0, this, [this] {
            emit Stopped();
        });
    }

private:
    Script m_script;
    Seen& m_seen;
};

std::string SoundDocument(std::int32_t duration, const std::string& type)
{
    return R"({"name":"Sound","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
           R"({"item_id":1,"itemType":"Play Sound","duration":)"
        + std::to_string(duration) + R"(,"soundSampleType":")" + type
        + R"(","itemAtOk":9},{"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})";
}

class PlaySoundTest : public ::testing::Test {
protected:
    void TearDown() override { PlaySound::SetPlayerFactory({}); }

    void Fake(FakePlayer::Script script)
    {
        PlaySound::SetPlayerFactory([this, script] {
            return std::make_unique<FakePlayer>(script, seen);
        });
    }

    bool Run(std::int32_t duration, const std::string& type)
    {
        workflow.BuildFromText(SoundDocument(duration, type), "Sound");
        EXPECT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
        workflow.SetState(MainWorkflow::PendingStart);
        OnPoolThread([this] {
            emit workflow.RunWorkflow();
        });
        return workflow.GetState() == MainWorkflow::Succeeded;
    }

    FakePlayer::Seen seen;
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
};

} // namespace

TEST_F(PlaySoundTest, LoopsFillTheWantedSeconds)
{
    struct Row {
        std::int32_t duration;
        const char* type;
        qint64 length;
        int loops;
        const char* source;
    };
    const Row rows[] = {
        { 0, "warning", 2000, 1, "qrc:Sounds/warning.wav" },
        { 5, "warning", 2000, 3, "qrc:Sounds/warning.wav" },
        { 5, "information", 3000, 2, "qrc:Sounds/information.wav" },
        { 3, "information", 3000, 1, "qrc:Sounds/information.wav" },
        { 4, "WARNING", 2500, 2, "qrc:Sounds/warning.wav" },
        { 2, "error", 2000, 1, "qrc:Sounds/error.wav" },
        { 2, "no such sound", 2000, 1, "qrc:Sounds/error.wav" },
        { 2, "", 2000, 1, "qrc:Sounds/error.wav" },
        // Shorter than a second: counted as one.
        { 3, "warning", 400, 3, "qrc:Sounds/warning.wav" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.duration) + " " + row.type);
        seen = {};
        Fake({ row.length, false, false });
        EXPECT_TRUE(Run(row.duration, row.type));
        EXPECT_EQ(seen.loops, row.loops);
        EXPECT_EQ(seen.source.toString().toStdString(), row.source);
        EXPECT_NE(seen.thread, QCoreApplication::instance()->thread()) << "the player lives on the run's thread";
        EXPECT_EQ(workflow.GetItem(1)->GetBlob()->Result, "success");
    }
}

TEST_F(PlaySoundTest, APlayerThatFailsOrNeverLoadsEndsTheWait)
{
    Fake({ 2000, true, false });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(Run(10, "warning"));
    EXPECT_EQ(seen.loops, -1);
    EXPECT_LT(clock.elapsed(), 3000);

    // Never loaded: the cap (longest sound, wanted seconds or 3, and five more).
    Fake({ 2000, false, true });
    clock.restart();
    EXPECT_TRUE(Run(1, "warning"));
    EXPECT_GE(clock.elapsed(), 7500);
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST_F(PlaySoundTest, RealPlaybackEndsWithinItsCap)
{
    // Whatever audio this machine has (here none), the real player ends by itself.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(Run(0, "warning"));
    EXPECT_LT(clock.elapsed(), 2000 + 5000 + 5000);
}

TEST_F(PlaySoundTest, TheSoundsAreWhatTheStepExpects)
{
    QTemporaryDir folder;
    const char* names[] = { "information", "warning", "error" };
    const char* seconds[] = { "3.0", "2.0", "2.0" };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        QFile resource(QStringLiteral(":/Sounds/%1.wav").arg(QLatin1String(names[i])));
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
        const QString path = folder.filePath(QStringLiteral("%1.wav").arg(QLatin1String(names[i])));
        QFile copy(path);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(resource.readAll());
        copy.close();
        // Python's own WAV reader.
        QProcess reader;
        reader.start("python3",
                     { "-c",
                       "import sys, wave\n"
                       "w = wave.open(sys.argv[1])\n"
                       "print(w.getnchannels(), w.getsampwidth() * 8, w.getframerate(), "
                       "w.getnframes() / w.getframerate())",
                       path });
        ASSERT_TRUE(reader.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
                  QStringLiteral("2 16 44100 %1").arg(QLatin1String(seconds[i])));
    }
}
