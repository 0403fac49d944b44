#pragma once
// A framed group of radio buttons laid out in Columns columns. Click is raised only when the
// user selects an item other than the selected one; SetItemIndex from code raises nothing.

#include <QGroupBox>
#include <QStringList>
#include <vector>

class QRadioButton;
class QButtonGroup;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    void SetItems(const QStringList& items);
    QStringList Items() const { return items_; }
    void SetColumns(int columns);
    int Columns() const { return columns_; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The item's button, so tests can click it like a user.
    QRadioButton* Button(int index) const;

signals:
    void Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();

    QStringList items_;
    int columns_ = 1;
    int index_ = -1;
    std::vector<QRadioButton*> buttons_;
    QButtonGroup* group_;
};
