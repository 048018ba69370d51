#pragma once

#include "builder/ui/IScreen.h"

class QButtonGroup;

// The first page: the build method, Simple or Advanced.
class Welcome : public IScreen {
    Q_OBJECT

public:
    explicit Welcome(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    QButtonGroup* cards() const { return m_group; }

private:
    BuildMode m_mode = BuildMode::Simple;
    QButtonGroup* m_group = nullptr;
};
