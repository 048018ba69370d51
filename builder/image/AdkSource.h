#pragma once

#include "builder/image/ImageSource.h"

// The folders of the Windows PE add-on of an installed deployment kit.
enum class AdkFolder : int {
    WinPeRoot = 1,          // "Windows Preinstallation Environment"; no architecture
    OptionalComponents = 2, // that folder's <architecture>\WinPE_OCs
};

// The path of the add-on folder when it exists, else empty. The kit's root comes from
// the registry, else from the x86 program-files folder; a candidate that is not there
// is tried once more under the other program-files folder.
QString findAdkFolder(AdkFolder kind, ::Architecture architecture);
// "amd64", "arm64", or empty for another architecture.
QString adkArchitectureFolder(::Architecture architecture);

// The image of the deployment kit's Windows PE add-on, with its boot media around it.
// Stateless: every call looks at the disk and the registry anew.
class AdkSource : public ImageSource {
public:
    bool isAvailable() const override;
    QList<::Architecture> supportedArchitectures() const override;
    ErrorStatus prepare(::Architecture architecture, WorkingImage* image) override;
    // The optional-components folder's *.cab files, sorted without regard to case.
    QStringList featurePackages(::Architecture architecture) const override;
};
