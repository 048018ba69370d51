#pragma once

#include <QFrame>

// The base of the full-screen overlays the central widget shows over the window.
class IOverlay : public QFrame {
    Q_OBJECT

public:
    using QFrame::QFrame;
};
