#pragma once

#include "RecordingHost.h"

#include "HardwareTests/src/gui/DisplayTestFrontend.h"
#include "HardwareTests/src/gui/DisplayTestOverlay.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestScene.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>

// The display tests' own front end on a recording host, and the operator's hands on it.
namespace DisplayTests {

using Frontend = zkq::vormish::DisplayTestFrontend;

inline void click(zkq::vormish::TestActionButton* button)
{
    button->button()->click();
}

inline void leftPresses(QWidget* overlay, int count)
{
    for (int i = 0; i < count; ++i) {
        const QPointF at(1, 1);
        QMouseEvent event(QEvent::MouseButtonPress, at, overlay->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &event);
    }
}

// Deletes what the tests scheduled for deletion, overlays among them.
inline void deleteScheduled()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace DisplayTests
