#pragma once

#include "HardwareTests/src/core/EthernetTestFrontend.h"
#include "HardwareTests/src/core/MemoryStressTestFrontend.h"
#include "HardwareTests/src/core/ProcessorStressTestFrontend.h"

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

using FakeProcessorFrontend = FakeCountdownFrontend<zkq::vormish::ProcessorStressTestFrontend>;
using FakeMemoryFrontend = FakeCountdownFrontend<zkq::vormish::MemoryStressTestFrontend>;
using FakeEthernetFrontend = FakeFrontend<zkq::vormish::EthernetTestFrontend>;
