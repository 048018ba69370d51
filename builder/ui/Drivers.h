#pragma once

#include "builder/ui/IScreen.h"

class FileList;
class QCheckBox;

// Extra driver files and folders for the image, and whether the running system's drivers go
// in too. The Simple method passes it.
class Drivers : public IScreen {
    Q_OBJECT

public:
    explicit Drivers(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;

    void onSelectFiles();
    void onSelectFolder();

    FileList* fileList() const { return m_fileList; }
    QCheckBox* systemDrivers() const { return m_systemDrivers; }
    ::Button* selectFilesButton() const { return m_selectFiles; }
    ::Button* selectFolderButton() const { return m_selectFolder; }

private:
    FileList* m_fileList = nullptr;
    QCheckBox* m_systemDrivers = nullptr;
    ::Button* m_selectFiles = nullptr;
    ::Button* m_selectFolder = nullptr;
};
