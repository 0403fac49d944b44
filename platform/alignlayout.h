#pragma once
// Lays out a widget's children the way aligned panels lie: a child aligned to the top keeps its
// height and spans the width that is left, a child aligned to the right keeps its width and
// spans the height that is left, and the client child takes the rest, down to nothing. Top
// children are placed first, then right ones, then the client, each in the order added. The
// layout asks for no minimum size, so its widget can be made as small as the window system
// allows: what no longer fits is cut off at the right and the bottom, never squeezed.

#include <QLayout>
#include <vector>

class TAlignLayout : public QLayout {
public:
    enum class Align { Top, Right, Client };

    explicit TAlignLayout(QWidget* parent);
    ~TAlignLayout() override;

    // `extent` is the height of a top child and the width of a right child; a client child
    // has none.
    void AddWidget(QWidget* widget, Align align, int extent = 0);

    // A plain addItem adds a client.
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        Align align;
        int extent;
    };
    std::vector<Entry> entries_;
};
