#pragma once

#include "builder/ui/IScreen.h"

#include <QList>

class CardButton;
class QButtonGroup;
class QLabel;

// The product that goes into the image: one card per product of the build's architecture.
class ProductSelect : public IScreen {
    Q_OBJECT

public:
    explicit ProductSelect(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;

    const QList<CardButton*>& cards() const { return m_cards; }
    QLabel* errorLabel() const { return m_errorLabel; }

private:
    QList<CardButton*> m_cards;
    QButtonGroup* m_group = nullptr;
    QList<ToolInfo> m_products;
    QLabel* m_errorLabel = nullptr;
    int m_selected = -1;
};
