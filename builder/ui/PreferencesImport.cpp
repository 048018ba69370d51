/*
 * Offers an optional preferences file and judges it as soon as it is chosen. enter() takes the
 * expected version from the default file in the product package, and checkVersion() reads the
 * chosen file and leaves its verdict in m_refusal and m_versionMismatch. onNext() acts on that
 * verdict: a refusal stops it, a mismatch needs a Yes, and otherwise nextConfirmed is emitted at
 * once. The verdict must therefore be renewed or cleared whenever the path changes.
 */
#include "builder/ui/PreferencesImport.h"

#include "builder/ui/ChosenProduct.h"
#include "builder/ui/FileSelect.h"
#include "builder/ui/ModalDialog.h"
#include "builder/services/FileUtilities.h"

#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace {

const QString DefaultPreferences = QStringLiteral("config/preferences.xml");

} // namespace

PreferencesImport::PreferencesImport(QWidget* parent)
    : IScreen(parent)
    , m_fileSelect(new FileSelect(tr("Browse"), QString()))
    , m_productLabel(new QLabel)
    , m_warningLabel(new QLabel)
{
    setTitle(tr("Import configuration"));
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    auto* description = new QLabel(
        tr("Optionally import a configuration file to apply to this Corvane Halvrick image. If skipped, the default "
           "preferences file will be used.<br><br>A preferences file can be exported from the Corvane Halvrick "
           "Configuration Tool. The Export button is located at the bottom of the General settings "
           "page.<br><br><b><font color='#0D1BB5'>Note:</font></b> This step is optional."));
    description->setWordWrap(true);
    m_productLabel->setWordWrap(true);
    m_productLabel->hide();
    m_warningLabel->setWordWrap(true);
    m_warningLabel->hide();
    layout->addWidget(description);
    layout->addWidget(m_productLabel);
    layout->addWidget(m_fileSelect);
    layout->addWidget(m_warningLabel);
    layout->addStretch();
    setContentLayout(layout);
    setButtonsVisible(Back | Next);
    connect(m_fileSelect, &FileSelect::browse, this, &PreferencesImport::onBrowse);
    connect(m_fileSelect, &FileSelect::cleared, this, &PreferencesImport::onCleared);
    connect(this, &IScreen::next, this, &PreferencesImport::onNext);
}

QString PreferencesImport::defaultPreferencesEntry(const QString& startItem)
{
    QString path = startItem;
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    // A start item at the package root keeps its preferences in the root's config folder.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/App/tool.exe" has lost its leading slash, the remaining one is at 3, and the result is
    // "App/config/preferences.xml". "tool.exe" gives -1 and the plain default.
    if (slash <= 0)
        return DefaultPreferences;
    return path.left(slash) + QLatin1Char('/') + DefaultPreferences;
}

QString PreferencesImport::readVersionAttribute(const QString& text)
{
    if (text.isEmpty())
        return {};
    // A preferences file needs no document type: one is refused before its entities could
    // be expanded, and so is a reference to an entity it did not declare.
    QXmlStreamReader reader(text);
    // A parse error makes atEnd() true, so malformed text ends the loop; a version found before
    // the error is still returned.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return {};
        if (token == QXmlStreamReader::StartElement) {
            const QString version = reader.attributes().value(QLatin1String("version")).toString();
            // An element with no version or an empty one passes the search on, to nested elements
            // too: a root without one and a child with "2" give "2".
            if (!version.isEmpty())
                return version;
        }
    }
    return {};
}

bool PreferencesImport::enter(Options& options)
{
    const std::optional<ToolInfo> chosen = chosenProduct(options);
    // Returns before any member is changed, so a product that takes no import leaves the screen's
    // state as it was.
    if (!chosen || !chosen->AllowPreferencesImport)
        return false;
    const ToolInfo& product = *chosen;
    // An empty result, from a missing version or unusable text, turns off the comparison in
    // checkVersion().
    m_expectedVersion = readVersionAttribute(
        options.ProductPackage.readFile(product.PackagePath, defaultPreferencesEntry(product.StartItem)));
    if (!options.SelectedProductName.isEmpty()) {
        m_productLabel->setText(tr("Product: ") + options.SelectedProductName);
        m_productLabel->show();
    } else {
        m_productLabel->hide();
    }
    m_fileSelect->setPath(options.PreferencesFile);
    m_versionMismatch = false;
    m_refusal.clear();
    m_importedVersion.clear();
    m_warningLabel->hide();
    // A file chosen earlier is judged again, since the product or the file's content may have
    // changed in the meantime.
    if (!options.PreferencesFile.isEmpty())
        checkVersion();
    return true;
}

void PreferencesImport::leave(Options& options)
{
    options.PreferencesFile = m_fileSelect->path();
    // The flag is stored even if the operator accepted the mismatch in onNext(), and
    // isIncomplete() goes by it.
    options.PreferencesVersionMismatch = m_versionMismatch;
}

bool PreferencesImport::isRevisitable(const Options& options) const
{
    const std::optional<ToolInfo> chosen = chosenProduct(options);
    return chosen && chosen->AllowPreferencesImport;
}

bool PreferencesImport::isIncomplete(const Options& options) const
{
    return options.PreferencesVersionMismatch;
}

void PreferencesImport::onBrowse()
{
    const QString chosen
        = QFileDialog::getOpenFileName(this, tr("Select configuration file"), QString(), tr("XML files (*.xml)"),
                                       nullptr, QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty())
        return;
    m_fileSelect->setPath(chosen);
    checkVersion();
}

void PreferencesImport::onCleared()
{
    // With both verdicts gone, nothing holds onNext() back and it goes on without a file.
    m_versionMismatch = false;
    m_refusal.clear();
    m_importedVersion.clear();
    m_warningLabel->hide();
}

void PreferencesImport::checkVersion()
{
    // The verdict on the previous file goes first; the early returns below would otherwise leave
    // it in force.
    m_versionMismatch = false;
    m_refusal.clear();
    const QString path = m_fileSelect->path();
    if (path.isEmpty()) {
        m_warningLabel->hide();
        return;
    }
    // Read as the build reads it, so that a file it would refuse is refused here, while the
    // operator can still choose another.
    QByteArray content;
    const ErrorStatus read = readNamedFile(path, Options::PreferencesFileLimit, content);
    if (read.code != ErrorStatus::Success) {
        m_refusal = read.code == ErrorStatus::FileMissing ? tr("%1 does not exist").arg(path) : read.message(true);
        // The label shows rich text, so the reason is escaped for it, while m_refusal stays plain
        // for the dialog in onNext().
        m_warningLabel->setText(tr("<b><font color='#B54A0D'>Warning:</font></b> The configuration file cannot be "
                                   "imported: %1")
                                    .arg(m_refusal.toHtmlEscaped()));
        m_warningLabel->show();
        return;
    }
    // This test follows the read, so an unreadable file is refused even when there is no version
    // to compare with.
    if (m_expectedVersion.isEmpty()) {
        m_warningLabel->hide();
        return;
    }
    m_importedVersion = readVersionAttribute(QString::fromUtf8(content));
    // Versions are compared as text, so "7.1" and "7.1.0" do not match. A file that carries no
    // version is not treated as a mismatch.
    if (!m_importedVersion.isEmpty() && m_importedVersion != m_expectedVersion) {
        m_versionMismatch = true;
        // Both values go into one arg() call, so a "%2" inside the imported version is not taken
        // for a placeholder.
        m_warningLabel->setText(tr("<b><font color='#B54A0D'>Warning:</font></b> The imported configuration's version "
                                   "(%1) does not match the expected version (%2).")
                                    .arg(m_importedVersion.toHtmlEscaped(), m_expectedVersion.toHtmlEscaped()));
    }
    m_warningLabel->setVisible(m_versionMismatch);
}

void PreferencesImport::onNext()
{
    // A refusal offers no way to continue, unlike the mismatch below, which the operator can
    // accept.
    if (!m_refusal.isEmpty()) {
        ModalDialog::showMessage(this, ModalDialog::Warning, tr("Configuration File Refused"),
                                 tr("The configuration file cannot be imported:\n\n%1\n\nChoose another file, or "
                                    "clear the choice to use the default preferences.")
                                     .arg(m_refusal));
        return;
    }
    if (m_versionMismatch
        && !ModalDialog::showQuestion(this, tr("Configuration Version Mismatch"),
                                      tr("The imported configuration file was created for a different version of "
                                         "Corvane Halvrick and may not load correctly.\n\nExpected version: "
                                         "%1\nImported version: %2\n\nDo you want to continue?")
                                          .arg(m_expectedVersion, m_importedVersion)))
        return;
    emit nextConfirmed();
}
