#pragma once

#include "builder/image/Options.h"

#include <QList>
#include <QWidget>

class Header;
class IScreen;
class QStackedWidget;

// The wizard: banner, header and the page stack, walked with Back and Next over one
// options record.
class CentralWidget : public QWidget {
    Q_OBJECT

public:
    // The pages' positions in the walk.
    enum Page {
        WelcomePage,
        SourceSelectPage,
        ArchitectureSelectPage,
        DownloadPage,
        ProductSelectPage,
        ConfigurationPage,
        PreferencesImportPage,
        DriversPage,
        WifiProfilePage,
        OutputSelectPage,
        UsbSelectPage,
        SummaryPage,
        PageCount
    };

    explicit CentralWidget(const Options& options, QWidget* parent = nullptr);
    // Over other pages, one per position in that order (the tests' recording pages).
    CentralWidget(const Options& options, const QList<IScreen*>& pages, QWidget* parent = nullptr);

    void jumpToScreen(IScreen* page);
    IScreen* screen(Page page) const { return m_screens.value(page); }
    int currentPosition() const { return m_current; }
    Header* header() const { return m_header; }
    const Options& options() const { return m_options; }
    bool debugLogging() const { return m_debugLogging; }

public slots:
    void onNext();
    void onPrevious();
    void toggleDebugLogging();

private:
    void build(const QList<IScreen*>& pages);
    void addScreen(IScreen* page, int step, const QString& stepTitle);
    void updateHeader(bool jumped);
    void showCurrent(bool jumped);

    bool m_returnToSummary = false;
    Header* m_header = nullptr;
    QStackedWidget* m_stack = nullptr;
    QList<IScreen*> m_screens;
    int m_current = 0;
    int m_summaryPosition = 0;
    bool m_debugLogging = false;
    Options m_options;
};
