#pragma once

#include "builder/ui/IScreen.h"

#include <QStringList>

class CheckBoxHeader;
class DeviceListener;
class QLabel;
class QTableWidget;

// The removable drives the image is written to, ticked in a table that follows drives
// being plugged and pulled; asks before the drives are overwritten.
class UsbSelect : public IScreen {
    Q_OBJECT

public:
    explicit UsbSelect(QWidget* parent = nullptr);
    ~UsbSelect() override;

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;
    bool isIncomplete(const Options& options) const override;

    void refreshDevices();
    QStringList checkedDevices() const;
    void restoreSelection(const QStringList& devices);

    QTableWidget* table() const { return m_table; }
    CheckBoxHeader* header() const { return m_header; }
    QLabel* countLabel() const { return m_countLabel; }
    DeviceListener* listener() const { return m_listener; }

    // The size as the table shows it: whole units of 1000, "B" to "TB".
    static QString sizeText(qint64 bytes);

signals:
    void nextConfirmed();
    void selectionChanged();

public slots:
    void onNext();
    void onSelectionChanged();

private:
    void onHeaderClicked();
    void onDeviceUpdate();

    QStringList m_selectedDevices;
    bool m_confirmed = false;
    QTableWidget* m_table = nullptr;
    CheckBoxHeader* m_header = nullptr;
    QLabel* m_countLabel = nullptr;
    DeviceListener* m_listener = nullptr;
};
