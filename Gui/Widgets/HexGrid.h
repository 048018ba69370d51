#pragma once

#include <QWidget>

#include <memory>

struct HexData;

// The scrolling rows of the hex dump.
class HexGrid : public QWidget {
    Q_OBJECT

public:
    explicit HexGrid(std::shared_ptr<HexData> data, QWidget* parent = nullptr);

    void SetGridSize(const QSize& size);
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<HexData> data_;
    QSize size_;
};
