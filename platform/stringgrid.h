#pragma once
// A grid of texts addressed column first (Cell(col, row)). Column 0 is always fixed and row 0
// becomes fixed with SetFixedRows(1). Fixed cells are shown in the view's headers, so they stay
// in view when the grid scrolls and can never be selected. Click is raised by a left-button
// release after a left press on a non-fixed cell, or by a key that moves the current cell.
// The selection is always the rectangle between the current cell and an anchor: a plain left
// press or a plain navigation key moves both; Shift+press and dragging move only the anchor;
// Shift with a navigation key moves only the current cell. Other buttons and typed keys
// change nothing. Cell texts are drawn 2 pixels in from each cell's left and top edges.

#include <QPersistentModelIndex>
#include <QTableWidget>
#include <map>
#include <string>
#include <utility>

class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    int RowCount() const { return rowCount_; }
    // Rows lost when shrinking keep their texts and show them again when regrown. A RowCount
    // of 1 drops FixedRows to 0.
    void SetRowCount(int rows);
    int ColCount() const { return colCount_; }
    void SetColCount(int cols);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // Byte-exact data beside each cell's text (paths as the file system gives them).
    std::string CellBytes(int col, int row) const;
    void SetCellBytes(int col, int row, const std::string& bytes);

    // 0 or 1. Setting 1 moves the current cell to column 1, row 1.
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int rows);
    int FixedCols() const { return 1; }

    // The current cell, in grid coordinates (column 0 and a fixed row 0 included in the count).
    int Row() const;
    int Col() const;

    // Where the cell (col, row) lies in the viewport's coordinates, for tests and drawing;
    // an empty rectangle for fixed cells.
    QRect CellRect(int col, int row) const;

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Typing never looks for a row by its text.
    void keyboardSearch(const QString& search) override;

private:
    void Rebuild();
    void ShowCell(int col, int row);
    // Makes `current` the current cell and selects the rectangle from it to `anchor`.
    void SelectRange(const QModelIndex& current, const QModelIndex& anchor);

    int rowCount_ = 1;
    int colCount_ = 1;
    int fixedRows_ = 0;
    // True from a left press on a non-fixed cell until the left button is released.
    bool selecting_ = false;
    // The selection's far corner; invalid means the current cell itself.
    QPersistentModelIndex anchor_;
    // Texts and bytes of every cell ever written, including rows beyond RowCount.
    std::map<std::pair<int, int>, QString> texts_;
    std::map<std::pair<int, int>, std::string> bytes_;
};
