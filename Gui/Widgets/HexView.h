#pragma once

#include "datastructs/StorageDevice.h"

#include <QByteArray>
#include <QWidget>

#include <cstdint>
#include <memory>

class HexGrid;
class HexHeader;
struct HexData;

// A hex dump of one sector of a drive. It asks for the sector's bytes with a signal and
// paints whatever bytes arrive.
class HexView : public QWidget {
    Q_OBJECT

public:
    explicit HexView(QWidget* parent = nullptr);

    void SetDevice(const Common::DataStructs::StorageDevice& device);
    void Clear();
    void SetSector(std::uint64_t sector);
    void NextSector();
    void PreviousSector();
    std::uint64_t LastSector() const;

    std::uint64_t CurrentSector() const;
    // The sector whose bytes are drawn.
    std::uint64_t ShownSector() const;
    const HexData& Data() const { return *data_; }
    HexGrid* Grid() const { return grid_; }
    HexHeader* Header() const { return header_; }

    QSize sizeHint() const override;

signals:
    void SectorChanged(std::uint64_t current, std::uint64_t max);
    void ReadDataRequest(QString uuid, std::uint64_t sector);

public slots:
    void OnDataRead(QByteArray sectorData);

private:
    void ComputeGeometry();

    HexGrid* grid_ = nullptr;
    HexHeader* header_ = nullptr;
    std::shared_ptr<HexData> data_;
};
