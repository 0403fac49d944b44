#include "app/form1.h"

#include <QEvent>
#include <QRadioButton>
#include <utility>

#include "app/form1texts.h"
#include "batch/batchtexts.h"
#include "platform/alignlayout.h"
#include "platform/application.h"
#include "platform/textcolour.h"

TForm1* Form1 = nullptr;

namespace {

using namespace form1texts;

const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);

// The window font: Tahoma where present, else a sans-serif face; Japanese glyphs from the
// proportional IPA Gothic.
QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("IPAPGothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// "ＭＳ Ｐゴシック" where present, else the proportional IPA Gothic.
QFont GothicFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

template <typename Widget>
Widget* Place(Widget* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Labels size themselves to their text: only their place is given.
template <typename Label>
Label* PlaceLabel(Label* label, int left, int top) {
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace

TForm1::TForm1(const WindowOptions& options, QWidget* parent) : QMainWindow(parent), options_(options) {
    // Code running during construction (FormCreate) may already use Form1.
    Form1 = this;
    BuildControls();
    BindEvents();
    FormCreate();
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::BuildControls() {
    setWindowTitle(kCaption);
    setFont(WindowFont());
    setToolTip(kWindowHint);
    auto* client = new QWidget(this);
    client->setToolTip(kWindowHint);
    setCentralWidget(client);
    resize(702, 584);

    // Panel1 comes first in the keyboard order, so the grid is the first stop. The panels lie
    // as aligned: Panel2 keeps its height on top, Panel3 its width at the right, and the rest
    // goes to Panel4 and the grid, down to nothing when the window is made small.
    Panel1 = new TPanel(client);
    Panel2 = new TPanel(client);
    auto* clientLayout = new TAlignLayout(client);
    clientLayout->AddWidget(Panel2, TAlignLayout::Align::Top, 353);
    clientLayout->AddWidget(Panel1, TAlignLayout::Align::Client);

    // Inside each panel's bevel, which is its one-pixel inset.
    Panel4 = new TPanel(Panel1);
    Panel3 = new TPanel(Panel1);
    auto* lowerLayout = new TAlignLayout(Panel1);
    lowerLayout->AddWidget(Panel3, TAlignLayout::Align::Right, 269);
    lowerLayout->AddWidget(Panel4, TAlignLayout::Align::Client);
    {
        QPalette palette = Panel3->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Inactive, QPalette::WindowText));
        Panel3->setPalette(palette);
    }

    Image1 = new TPreviewImage(Panel3, options_.previewDecoder);
    (new TAlignLayout(Panel3))->AddWidget(Image1, TAlignLayout::Align::Client);

    StringGrid1 = new TStringGrid(Panel4);
    (new TAlignLayout(Panel4))->AddWidget(StringGrid1, TAlignLayout::Align::Client);
    StringGrid1->SetColCount(4);
    StringGrid1->SetRowCount(1);
    const int widths[] = {30, 61, 61, 523};
    for (int col = 0; col < 4; ++col)
        StringGrid1->SetColWidth(col, widths[col]);
    StringGrid1->setToolTip(kGridHint);

    // The options band, top to bottom as designed.
    QWidget* band = Panel2;
    SpeedButton4 = Place(new TSpeedButton(kExit, band), 16, 8, 65, 33);
    SpeedButton4->setFont(GothicFont(12, true));
    SetTextColour(SpeedButton4, kNavy);
    SpeedButton1 = Place(new TSpeedButton(kCreate, band), 600, 8, 81, 65);
    SpeedButton1->setFont(GothicFont(19, true));
    SetTextColour(SpeedButton1, kNavy);
    Label10 = new TLabel(QString(), band);
    Label10->setFont(GothicFont(12, false));
    SetTextColour(Label10, kRed);
    PlaceLabel(Label10, 366, 48);
    Label5 = PlaceLabel(new TLabel(kFileNameTitle, band), 8, 64);
    Label6 = PlaceLabel(new TLabel(kPrefixLabel, band), 56, 88);
    Edit3 = Place(new TEdit(band), 184, 84, 65, 21);
    Edit3->SetText(QStringLiteral("JpgFile"));
    Label7 = PlaceLabel(new TLabel(kNumberLabel, band), 264, 88);
    Edit4 = Place(new TEdit(band), 376, 84, 65, 21);
    Edit4->SetText(QStringLiteral("1"));
    RadioGroup2 = Place(new TRadioGroup(band), 52, 112, 389, 49);
    RadioGroup2->SetColumns(2);
    RadioGroup2->SetItems({kAutoRunning, kAutoRestart});
    RadioGroup2->SetItemIndex(0);
    RadioGroup2->setLayoutDirection(Qt::LeftToRight);
    RadioGroup2->setEnabled(false);
    // These three lie on the top edge of RadioGroup2, in front of it.
    CheckBox1 = Place(new TCheckBox(kAutoNumbering, band), 112, 112, 97, 17);
    CheckBox1->setAutoFillBackground(true);
    StaticText1 = PlaceLabel(new TStaticText(kFirstNumber, band), 240, 112);
    StaticText1->setAutoFillBackground(true);
    StaticText1->setEnabled(false);
    StaticText2 = PlaceLabel(new TStaticText(QString(), band), 350, 112);
    StaticText2->setEnabled(false);
    SpeedButton2 = Place(new TSpeedButton(kChooseFolder, band), 168, 172, 121, 22);
    Label1 = PlaceLabel(new TLabel(kFolderLabel, band), 8, 176);
    Edit5 = Place(new TEdit(band), 48, 204, 393, 21);
    SpinEdit2 = Place(new TSpinEdit(band), 224, 238, 105, 22);
    SpinEdit3 = Place(new TSpinEdit(band), 408, 238, 105, 22);
    Label2 = PlaceLabel(new TLabel(kSizeLabel, band), 8, 240);
    Label9 = PlaceLabel(new TLabel(kWidthLabel, band), 152, 240);
    Label3 = PlaceLabel(new TLabel(kHeightLabel, band), 336, 240);
    RadioGroup1 = Place(new TRadioGroup(band), 8, 264, 673, 41);
    RadioGroup1->setTitle(kRatioCaption);
    RadioGroup1->SetColumns(3);
    RadioGroup1->SetItems({kRatioFree, kRatioWidth, kRatioHeight});
    RadioGroup1->SetItemIndex(0);
    SpinEdit1 = Place(new TSpinEdit(band), 162, 314, 55, 22);
    SpeedButton3 = Place(new TSpeedButton(kFileManager, band), 608, 316, 73, 30);
    Label4 = PlaceLabel(new TLabel(kQualityLabel, band), 16, 320);
    // The status line's text at rest is the batch run's, which restores it after each run.
    Label8 =
        new TLabel(QString::fromUtf8(batchtexts::kDropInstruction.data(), batchtexts::kDropInstruction.size()), band);
    Label8->setFont(GothicFont(12, true));
    SetTextColour(Label8, kRed);
    Label8->setAutoFillBackground(true);
    PlaceLabel(Label8, 232, 325);

    // Limits first, then the designed value, so that setting it clamps as designed.
    const struct {
        TSpinEdit* field;
        int32_t max;
        int32_t maxLength;
        int32_t value;
    } spins[] = {{SpinEdit2, 10000, 0, 800}, {SpinEdit3, 10000, 5, 600}, {SpinEdit1, 100, 3, 70}};
    for (const auto& spin : spins) {
        spin.field->SetMinValue(1);
        spin.field->SetMaxValue(spin.max);
        spin.field->SetMaxLength(spin.maxLength);
        spin.field->SetIncrement(1);
        spin.field->SetValue(spin.value);
    }

    // Screen readers name each field by the caption a sighted user reads beside it; the list
    // and the preview, which have none, by what they are. Nothing drawn changes.
    const std::pair<QWidget*, const QString&> captions[] = {{Edit3, kPrefixLabel},     {Edit4, kNumberLabel},
                                                            {Edit5, kFolderLabel},     {SpinEdit2, kWidthLabel},
                                                            {SpinEdit3, kHeightLabel}, {SpinEdit1, kQualityLabel}};
    for (const auto& [field, caption] : captions)
        field->setAccessibleName(caption);
    StringGrid1->setAccessibleName(kListName);
    Image1->setAccessibleName(kPreviewName);
    Image1->setAccessibleDescription(kPreviewDescription);

    // Every control but the grid shows the window's hint.
    for (QWidget* widget : client->findChildren<QWidget*>()) {
        if (widget != StringGrid1 && !StringGrid1->isAncestorOf(widget)) widget->setToolTip(kWindowHint);
    }

    // Keyboard order; labels, static texts and push buttons take no focus.
    for (QWidget* widget : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Panel2), static_cast<QWidget*>(Panel3),
                            static_cast<QWidget*>(Panel4)})
        widget->setFocusPolicy(Qt::NoFocus);
    QWidget* order[] = {StringGrid1, Edit3,     Edit4,     SpinEdit1, Edit5,
                        RadioGroup1, SpinEdit2, SpinEdit3, CheckBox1, RadioGroup2};
    std::vector<QWidget*> chain;
    for (QWidget* widget : order) {
        if (auto* group = qobject_cast<TRadioGroup*>(widget)) {
            for (int i = 0; i < group->Items().size(); ++i)
                chain.push_back(group->Button(i));
        } else {
            chain.push_back(widget);
        }
    }
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

namespace {

// Binds `signal` of `sender` to `handler`, with the default error handler around it.
template <typename Sender, typename Signal>
void Bind(TForm1* form, Sender* sender, Signal signal, void (TForm1::*handler)()) {
    QObject::connect(sender, signal, form,
                     [form, handler] { RunHandlerGuarded([form, handler] { (form->*handler)(); }); });
}

}  // namespace

void TForm1::BindEvents() {
    Bind(this, StringGrid1, &TStringGrid::Click, &TForm1::StringGrid1Click);
    Bind(this, SpeedButton1, &QPushButton::clicked, &TForm1::SpeedButton1Click);
    Bind(this, Edit3, &TEdit::Change, &TForm1::Edit3Change);
    Bind(this, CheckBox1, &TCheckBox::Click, &TForm1::CheckBox1Click);
    Bind(this, RadioGroup2, &TRadioGroup::Click, &TForm1::RadioGroup2Click);
    Bind(this, RadioGroup1, &TRadioGroup::Click, &TForm1::RadioGroup1Click);
    Bind(this, SpinEdit2, &TSpinEdit::Change, &TForm1::SpinEdit2Change);
    Bind(this, SpinEdit3, &TSpinEdit::Change, &TForm1::SpinEdit3Change);
    Bind(this, SpeedButton2, &QPushButton::clicked, &TForm1::SpeedButton2Click);
    Bind(this, SpeedButton3, &QPushButton::clicked, &TForm1::SpeedButton3Click);
    Bind(this, SpeedButton4, &QPushButton::clicked, &TForm1::SpeedButton4Click);
    connect(Image1, &TPreviewImage::DecodeFailed, this, &TForm1::Image1DecodeFailed);
}

void TForm1::FormCreate() {
    StringGrid1->SetRowCount(1);
    GridRows = 1;
    LastRatioMode = 0;
    NextAutoNo = ReadIniInt("IntData", "NawNo");
    serialCounter_ = SerialCounter(SettingsPath(), NextAutoNo);
    StaticText2->SetCaption(QString::number(NextAutoNo));
    Edit5->SetText(QString::fromStdString(ReadIniStr("Name", "UpFolder")));
    Edit3->SetText(QString::fromStdString(ReadIniStr("Name", "UpFile")));
    StringGrid1->SetCell(0, 0, kHeaderNo);
    StringGrid1->SetCell(1, 0, kHeaderWidth);
    StringGrid1->SetCell(2, 0, kHeaderHeight);
    StringGrid1->SetCell(3, 0, kHeaderPath);
    RegisterDropTarget();
}

void TForm1::FormActivate() {
    Label10->SetCaption(Edit3->Text() + Edit4->Text());
    StringGrid1->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm1::SpeedButton4Click() { close(); }

bool TForm1::event(QEvent* event) {
    // Activation runs FormActivate the first time only; later activations (another
    // application, a closed message box) are the same window taking the focus back.
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        const bool handled = QMainWindow::event(event);
        RunHandlerGuarded([this] { FormActivate(); });
        return handled;
    }
    return QMainWindow::event(event);
}
