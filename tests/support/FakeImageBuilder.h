#pragma once

#include "builder/image/ImageBuilder.h"

#include <functional>

// A build thread that records the options it was given and, instead of building, runs
// the test's script of signals on its thread.
class FakeImageBuilder : public ImageBuilder {
    Q_OBJECT

public:
    using Script = std::function<void(FakeImageBuilder&)>;

    FakeImageBuilder(Options options, Script script);

    Options recorded;

    void emitProgress(int current, int maximum) { emit progressChanged(current, maximum); }
    void emitStage(BuildStage stage, const QString& description) { emit stageChanged(stage, description); }
    void emitFatal(const ErrorStatus& status) { emit fatalErrorOccurred(status); }
    void emitExceptions(const QList<ErrorStatus>& exceptions) { emit buildExceptionsOccurred(exceptions); }

protected:
    void run() override;

private:
    Script m_script;
};
