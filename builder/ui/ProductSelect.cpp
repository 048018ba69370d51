/*
 * Builds one card per product that the package offers for the chosen architecture, anew on each
 * enter(). Clicks only record an index in m_selected; leave() hands the product to the options.
 * Without any card, the screen shows an error and disables Next.
 */
#include "builder/ui/ProductSelect.h"

#include "builder/ui/CardButton.h"

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

ProductSelect::ProductSelect(QWidget* parent)
    : IScreen(parent)
    , m_group(new QButtonGroup(this))
{
    setTitle(tr("Add Corvane product"));
    setButtonsVisible(Back | Next);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        m_selected = id;
    });
}

bool ProductSelect::enter(Options& options)
{
    m_cards.clear();
    auto* frame = new QFrame;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    QString error;
    if (options.ProductPackage.hasProducts()) {
        layout->addWidget(new QLabel(tr("Select the Corvane product to add to the image:")));
        m_products = options.ProductPackage.products(options.Architecture);
        for (int i = 0; i < m_products.size(); ++i) {
            auto* card = new CardButton(m_products[i].Name, m_products[i].Description, QString());
            m_cards.append(card);
            // The id is the index into both m_products and m_cards, so m_selected serves for
            // either.
            m_group->addButton(card, i);
            layout->addWidget(card);
        }
    } else {
        m_products.clear();
        layout->addWidget(new QLabel(tr("No products are currently available for use")));
        error = tr("An embedded product resource couldn't be found or its contents were invalid.");
    }
    layout->addStretch(1);
    // The old cards go with the old content; the group forgets them as they are deleted.
    setContentWidget(frame, true);

    if (!m_cards.isEmpty()) {
        m_selected = options.ProductIndex;
        // The stored index may be unset or too large for the current list: 3 with two cards falls
        // back to 0.
        if (m_selected < 0 || m_selected >= m_cards.size())
            m_selected = 0;
        m_cards[m_selected]->setChecked(true);
        setButtonsEnabled(Next, true);
        // A single product is preselected and leaves nothing to choose, so the result is false.
        return m_cards.size() >= 2;
    }
    if (!m_errorLabel) {
        m_errorLabel = new QLabel;
        m_errorLabel->setProperty("error", true);
        insertFooterWidget(m_errorLabel);
    }
    // Still empty here means that the package has products, but none for this architecture.
    if (error.isEmpty())
        error = tr("No products are currently available for use that support the selected build architecture.");
    m_errorLabel->setText(error);
    setButtonsEnabled(Next, false);
    return true;
}

void ProductSelect::leave(Options& options)
{
    // When enter() found no products, m_products is empty and the range check stops here.
    if (m_selected == options.ProductIndex || m_selected < 0 || m_selected >= m_products.size())
        return;
    options.ProductIndex = m_selected;
    options.selectProduct(m_products[m_selected]);
}

bool ProductSelect::isRevisitable(const Options&) const
{
    // Having no card counts as revisitable too, which keeps the error reachable.
    return m_cards.size() != 1;
}
