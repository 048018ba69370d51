#pragma once

#include <QWidget>

#include <memory>

struct HexData;

// The column header of the hex dump.
class HexHeader : public QWidget {
    Q_OBJECT

public:
    explicit HexHeader(std::shared_ptr<HexData> data, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<HexData> data_;
};
