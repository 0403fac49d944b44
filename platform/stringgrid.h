#pragma once
// A grid of texts addressed column first (Cell(col, row)), with a fixed column 0, a header
// row that can be made fixed, and a Click signal raised by mouse release on a non-fixed cell
// or by a key that moves the current cell.

#include <QTableWidget>
#include <map>
#include <string>
#include <utility>

class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    int RowCount() const { return rowCount(); }
    // Rows lost when shrinking keep their texts and come back with them when regrown.
    void SetRowCount(int rows);
    int ColCount() const { return columnCount(); }
    void SetColCount(int cols);

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // Byte-exact data beside each cell's text (paths as the file system gives them).
    std::string CellBytes(int col, int row) const;
    void SetCellBytes(int col, int row, const std::string& bytes);

    // 0 or 1. Setting 1 moves the current cell to column 1, row 1. A RowCount of 1 drops it to 0.
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int rows);
    int FixedCols() const { return 1; }

    // The current cell.
    int Row() const;
    int Col() const;

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool IsFixed(int col, int row) const;
    void ApplyRowLook(int row);
    QTableWidgetItem* ItemAt(int col, int row);

    int fixedRows_ = 0;
    bool pressedOnCell_ = false;
    // Texts and bytes of every cell ever written, including rows beyond RowCount.
    std::map<std::pair<int, int>, QString> texts_;
    std::map<std::pair<int, int>, std::string> bytes_;
};
