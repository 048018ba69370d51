#pragma once

#include "Workflow/ClonableItem.h"
#include "Workflow/RunState.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Workflows {

class SoundPlayer;

// The "Play Sound" item: plays one of the program's three sounds, repeated to fill a
// number of seconds. The wait ends when playback stops, fails or cannot start, and
// never lasts longer than the sound's length times its loops and five seconds.
class PlaySound : public ClonableItem<PlaySound> {
    Q_OBJECT
public:
    // Makes the player of each run on the running thread; without one, Qt Multimedia's.
    static void SetPlayerFactory(std::function<std::unique_ptr<SoundPlayer>()> factory);
    // The resource a sample type plays.
    static QUrl SourceOf(const QString& sampleType);
    // How often a sound of the given whole seconds plays to fill the wanted seconds.
    static int LoopsFor(std::int32_t wantedSeconds, std::int64_t soundSeconds);

    PlaySound(const rapidjson::Value& item, MainWorkflow* owner);
    explicit PlaySound(MainWorkflow* owner);

    bool Run() override;

private:
    std::int32_t m_duration = 0;
    RunState<std::atomic<bool>> m_finished { false };
    QString m_sampleType;
};

} // namespace Workflows
