#include "Gui/Dialogs/NetworkTestDialog.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/Accordion.h"
#include "Gui/Widgets/ScrollArea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

NetworkTestDialog::NetworkTestDialog(QMap<QString, std::shared_ptr<PingJob>> results, QWidget* parent)
    : ModalDialog(parent)
    , results_(std::move(results))
{
    AddHeader(tr("Network Test Results"));
    QList<std::shared_ptr<PingJob>> dns, gateways, destinations, portals, proxies;
    for (auto it = results_.cbegin(); it != results_.cend(); ++it) {
        if (!it.value()) {
            continue;
        }
        const QString& key = it.key();
        if (key.startsWith("dns")) {
            dns << it.value();
        } else if (key.startsWith("gateway")) {
            gateways << it.value();
        } else if (key.startsWith("destination")) {
            destinations << it.value();
        } else if (key.startsWith("activation")) {
            portals << it.value();
        } else if (key == "proxy") {
            proxies << it.value();
        }
    }

    auto* content = new QWidget;
    QVBoxLayout* column = Gui::Utils::CreateVBoxLayout(content);
    struct Section {
        Accordion** member;
        QString title;
        QList<std::shared_ptr<PingJob>>* jobs;
        QString marker;
        QString markedText;
        QString plainText;
        QString emptyText;
    };
    const Section sections[] = {
        { &dns_, tr("DNS Test(s)"), &dns, QString(), QString(), tr("Name Server: %1"), tr("No DNS server(s) found") },
        { &gateway_, tr("Gateway Test(s)"), &gateways, QString(), QString(), tr("Address: %1"),
          tr("No gateway(s) found") },
        { &destination_, tr("Report Destination Test(s)"), &destinations, "samba", tr("Network Share Server: %1"),
          tr("Address: %1"), tr("No destination(s) configured") },
        { &portal_, tr("Corvane Server Test(s)"), &portals, "mc", tr("Management Portal Server: %1"), tr("Address: %1"),
          tr("No connection(s) configured") },
        { &proxy_, tr("Network Proxy"), &proxies, "proxy", tr("Proxy Server: %1"), tr("Address: %1"), QString() },
    };
    for (const Section& section : sections) {
        if (section.emptyText.isEmpty() && section.jobs->isEmpty()) {
            continue;
        }
        auto* accordion = new Accordion(section.title);
        accordion->SetExpanded(true);
        accordion->SetTitleBold(true);
        *section.member = accordion;
        if (section.jobs->isEmpty()) {
            QHBoxLayout* row = Gui::Utils::CreateHBoxLayout();
            row->addWidget(new QLabel(section.emptyText));
            row->addStretch();
            accordion->AddContentLayout(row);
        }
        for (const std::shared_ptr<PingJob>& job : *section.jobs) {
            const bool marked = !section.marker.isEmpty() && job->name.contains(section.marker, Qt::CaseSensitive);
            AddResultRow(accordion, *job, (marked ? section.markedText : section.plainText).arg(job->address));
        }
        column->addWidget(accordion);
    }
    column->addStretch();
    ScrollArea* area = Gui::Utils::CreateScrollArea(content, true);
    area->setMinimumWidth(360);
    PanelLayout()->addWidget(area);
    PanelLayout()->addSpacing(5);
    auto* ok = Gui::Utils::CreatePushButton(QStringLiteral("&OK"));
    ok->setDefault(true);
    ok->setMaximumWidth(80);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    PanelLayout()->addWidget(ok, 0, Qt::AlignRight);
}

QList<Accordion*> NetworkTestDialog::Sections() const
{
    QList<Accordion*> sections;
    for (Accordion* section : { dns_, gateway_, destination_, portal_, proxy_ }) {
        if (section) {
            sections << section;
        }
    }
    return sections;
}

void NetworkTestDialog::AddResultRow(Accordion* section, const PingJob& job, const QString& text)
{
    QHBoxLayout* row = Gui::Utils::CreateHBoxLayout();
    auto* status = new QLabel;
    status->setFixedWidth(16);
    status->setPixmap(Gui::Utils::GetSquarePixmap(
        QStringLiteral("icon-%1-circle-small.svg").arg(job.success ? "success" : "failure"), 16));
    row->addWidget(status);
    auto* label = new QLabel(text);
    label->setToolTip(text);
    row->addWidget(label);
    QToolButton* details = Gui::Utils::CreateToolButton(tr("Details"));
    const QString message = QString::fromStdString(job.message);
    if (!message.isEmpty()) {
        details->setToolTip(message);
    }
    connect(details, &QToolButton::clicked, details, [details] {
        QToolTip::showText(details->mapToGlobal(QPoint(0, 0)), details->toolTip(), details);
    });
    row->addWidget(details);
    row->addStretch();
    section->AddContentLayout(row);
}
