#pragma once

#include <QWidget>

#include <functional>
#include <string>

class Options;
class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;

// The base of every settings page: it fills its editors from an option set (Load),
// writes them back (Save) and says when the user changed something. Hosts block the
// page's signals while it loads, so loading never counts as an edit.
class SettingsWidget : public QWidget {
    Q_OBJECT

public:
    // What a host does after saving the page, beyond announcing the update.
    enum class Role { Plain, Erasure, CustomFields, Reimaging, Communication };

    explicit SettingsWidget(QWidget* parent = nullptr);

    virtual Role GetRole() const { return Role::Plain; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    virtual void Load(Options& options);
    virtual void Save(Options& options);

signals:
    void SettingsModified();

protected:
    void CreateTwoColumnLayout(QHBoxLayout* page, QVBoxLayout* left, QVBoxLayout* right,
                               QWidget* rightContainer = nullptr);
    void AddSection(const QString& title, QVBoxLayout* column, const std::function<void(QVBoxLayout*)>& builder,
                    bool last);
    QHBoxLayout* CreateLabeledRow(const QString& text, QWidget* field, int labelStretch, int fieldStretch);
    QHBoxLayout* CreateRow(QWidget* first, QWidget* second, int firstStretch, int secondStretch);
    QHBoxLayout* CreateIndentedRow(QWidget* first, QWidget* second, int firstStretch, int secondStretch);
    // Stores the box as a bool; checkedMeansTrue false inverts it. A false value is
    // removed when removeFalse is set, so it reads as false and stays out of the file.
    static void SaveCheckBox(QCheckBox* box, Options& options, const std::string& name, bool checkedMeansTrue,
                             bool removeFalse);
};
