#pragma once

#include "builder/ui/IScreen.h"

class QTimer;
class Status;

// How to install the deployment kit's WinPE add-on; watches for it while shown.
class Download : public IScreen {
    Q_OBJECT

public:
    explicit Download(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;

    Status* status() const { return m_status; }
    QTimer* timer() const { return m_timer; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void poll();
    static bool wanted(const Options& options);

    QTimer* m_timer = nullptr;
    Status* m_status = nullptr;
};
