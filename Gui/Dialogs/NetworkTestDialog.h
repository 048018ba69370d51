#pragma once

#include "Gui/Dialogs/ModalDialog.h"
#include "Gui/Widgets/PingJob.h"

#include <QMap>

#include <memory>

class Accordion;
class QVBoxLayout;

// Lays out finished connectivity tests in open sections: DNS, gateways, the report
// destination, the management portal and, when tested, the proxy.
class NetworkTestDialog : public ModalDialog {
public:
    NetworkTestDialog(QMap<QString, std::shared_ptr<PingJob>> results, QWidget* parent = nullptr);

    QList<Accordion*> Sections() const;

private:
    void AddResultRow(Accordion* section, const PingJob& job, const QString& text);

    QMap<QString, std::shared_ptr<PingJob>> results_;
    Accordion* dns_ = nullptr;
    Accordion* gateway_ = nullptr;
    Accordion* destination_ = nullptr;
    Accordion* portal_ = nullptr;
    Accordion* proxy_ = nullptr;
};
