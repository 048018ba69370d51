#pragma once

#include "builder/ui/IScreen.h"

#include <QList>

class CardButton;
class FileSelect;
class QButtonGroup;
class QFrame;
class QLabel;

// The toolkit the image comes from: the recovery environment, the deployment kit or a WIM
// file, as this computer and the product allow.
class SourceSelect : public IScreen {
    Q_OBJECT

public:
    explicit SourceSelect(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;

    CardButton* card(SourceType source) const;
    FileSelect* fileSelect() const { return m_fileSelect; }
    QFrame* wimFrame() const { return m_wimFrame; }

public slots:
    void onBrowse();

private:
    bool allows(SourceType source) const;
    void onSelected(int id, bool checked);

    CardButton* m_winReCard = nullptr;
    CardButton* m_wimCard = nullptr;
    CardButton* m_adkCard = nullptr;
    FileSelect* m_fileSelect = nullptr;
    QLabel* m_fileLabel = nullptr;
    QFrame* m_wimFrame = nullptr;
    SourceType m_selected = SourceType::None;
    QList<SourceType> m_allowedSources;
    QButtonGroup* m_group = nullptr;
};
