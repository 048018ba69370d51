#pragma once

#include "datastructs/StorageDevice.h"

#include <QByteArray>
#include <QFrame>

#include <cstdint>
#include <random>

class HexView;
class QLineEdit;
class QPushButton;
class QSlider;

// A sector browser of one drive: the hex view with a slider, first, previous, next and
// last buttons, a sector number field and a jump to a random sector.
class SectorView : public QFrame {
    Q_OBJECT

public:
    explicit SectorView(QWidget* parent = nullptr);

    void SetDevice(const Common::DataStructs::StorageDevice& device);
    void Clear();

    // Slider positions for drives whose last sector is beyond the slider's int range.
    static int SliderPosition(std::uint64_t sector, std::uint64_t last);
    static std::uint64_t SliderSector(int position, std::uint64_t last);

    HexView* Hex() const { return hexView_; }
    QLineEdit* SectorField() const { return sectorField_; }
    QLineEdit* LastSectorField() const { return lastSectorField_; }
    QSlider* Slider() const { return slider_; }

signals:
    void ReadDataRequest(QString uuid, std::uint64_t sector);
    void OnDataRead(QByteArray sectorData);

private:
    void UpdateControls(std::uint64_t current, std::uint64_t max);
    void JumpToRandomSector();
    void OnSectorEntered();

    HexView* hexView_ = nullptr;
    std::mt19937_64 random_;
    QLineEdit* sectorField_ = nullptr;
    QLineEdit* lastSectorField_ = nullptr;
    QSlider* slider_ = nullptr;
};
