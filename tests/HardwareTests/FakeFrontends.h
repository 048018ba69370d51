#pragma once

#include "HardwareTests/src/core/EthernetTestFrontend.h"
#include "HardwareTests/src/core/MemoryStressTestFrontend.h"
#include "HardwareTests/src/core/MicrophoneTestFrontend.h"
#include "HardwareTests/src/core/ProcessorStressTestFrontend.h"
#include "HardwareTests/src/core/SpeakerTestFrontend.h"

#include <QList>

// Front ends that write down what their engine asks of them and let a test act as the
// operator.
template <class Frontend>
class FakeFrontend : public Frontend {
public:
    void show(typename Frontend::OperatorView view) override { views.append(int(view)); }
    void onAbort() override { ++aborts; }
    void act(typename Frontend::TestEvent event) { emit Frontend::operatorAction(event); }

    QList<int> views;
    int aborts = 0;
};

template <class Frontend>
class FakeCountdownFrontend : public FakeFrontend<Frontend> {
public:
    void onProgressUpdate(int timeRemaining) override { progress.append(timeRemaining); }
    QList<int> progress;
};

class FakeMicrophoneFrontend : public FakeFrontend<zkq::vormish::MicrophoneTestFrontend> {
public:
    void onAudioLevelUpdate(float level) override { levels.append(level); }
    QList<float> levels;
};

class FakeSpeakerFrontend : public FakeFrontend<zkq::vormish::SpeakerTestFrontend> {
public:
    void onDevicesUpdated(const QList<QAudioDevice>& devices) override { updates.append(devices); }
    void select(const QAudioDevice& device) { emit deviceSelected(device); }
    QList<QList<QAudioDevice>> updates;
};

using FakeProcessorFrontend = FakeCountdownFrontend<zkq::vormish::ProcessorStressTestFrontend>;
using FakeMemoryFrontend = FakeCountdownFrontend<zkq::vormish::MemoryStressTestFrontend>;
using FakeEthernetFrontend = FakeFrontend<zkq::vormish::EthernetTestFrontend>;
