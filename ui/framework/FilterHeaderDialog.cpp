// CFilterHeaderDialog: the form, reading and formatting of the bounds, and the rule text it returns.
#include "ui/framework/FilterHeaderDialog.h"

#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/WidgetStyle.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>

namespace {

// Lets the user edit one column's filter rule, as a pair of bounds or as a substring. SetRule
// copies the rule, picks one of two stacked pages by its numeric field and fills the fields; the
// copy in m_rule then tells FormatBound and ParseBound how to write and read numbers. Editing a
// bound runs IsInputValid, which decides whether OK can be pressed. GetRule builds a new rule from
// the fields, so SetRule has to come before the dialog is shown and GetRule after it was accepted.
constexpr double kNoLowerBound = -9223372036854775808.0;  // -2^63 and below
constexpr double kNoUpperBound = 9223372036854775808.0;   // 2^63 and above

// The values are page indexes of stackedWidget, so they have to match the order of the addWidget
// calls in SetupUi.
enum PAGES { PAGE_MIN_MAX = 0, PAGE_FILTER_TEXT = 1 };

} // namespace

CFilterHeaderDialog::CFilterHeaderDialog(QWidget *pParent)
    : CDialog(pParent)
{
    SetupUi();
    InitDialogAppearance(this);
    connect(lineEditMin, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
    connect(lineEditMax, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
    connect(buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &CFilterHeaderDialog::OnButtonCancelClicked);
    connect(buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CFilterHeaderDialog::OnButtonOkClicked);
}

void CFilterHeaderDialog::SetupUi()
{
    setObjectName(QStringLiteral("FilterHeaderDialog"));
    resize(197, 102);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setContentsMargins(grid->contentsMargins().left(), grid->contentsMargins().top(),
                             grid->contentsMargins().right(), 6);
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));

    pageMinMax = new QWidget;
    pageMinMax->setObjectName(QStringLiteral("pageMinMax"));
    auto *pageLayout = new QVBoxLayout(pageMinMax);
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(pageMinMax);
    frame->setObjectName(QStringLiteral("frame"));
    auto *frameGrid = new QGridLayout(frame);
    frameGrid->setObjectName(QStringLiteral("gridLayout"));
    frameGrid->setContentsMargins(0, 0, 0, 0);
    frameGrid->setHorizontalSpacing(9);
    labelMin = new QLabel(frame);
    labelMin->setObjectName(QStringLiteral("labelMin"));
    labelMax = new QLabel(frame);
    labelMax->setObjectName(QStringLiteral("labelMax"));
    lineEditMin = new QLineEdit(frame);
    lineEditMin->setObjectName(QStringLiteral("lineEditMin"));
    lineEditMax = new QLineEdit(frame);
    lineEditMax->setObjectName(QStringLiteral("lineEditMax"));
    frameGrid->addWidget(labelMin, 0, 0);
    frameGrid->addWidget(labelMax, 0, 1);
    frameGrid->addWidget(lineEditMin, 1, 0);
    frameGrid->addWidget(lineEditMax, 1, 1);
    pageLayout->addWidget(frame);
    stackedWidget->addWidget(pageMinMax);

    pageFilterText = new QWidget;
    pageFilterText->setObjectName(QStringLiteral("pageFilterText"));
    auto *textLayout = new QVBoxLayout(pageFilterText);
    textLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    textLayout->setContentsMargins(0, 0, 0, 0);
    labelFilterText = new QLabel(pageFilterText);
    labelFilterText->setObjectName(QStringLiteral("labelFilterText"));
    lineEditFilterText = new QLineEdit(pageFilterText);
    lineEditFilterText->setObjectName(QStringLiteral("lineEditFilterText"));
    textLayout->addWidget(labelFilterText);
    textLayout->addWidget(lineEditFilterText);
    stackedWidget->addWidget(pageFilterText);

    grid->addWidget(stackedWidget, 0, 0);
    grid->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    frameDialogButtons = new QFrame(this);
    frameDialogButtons->setObjectName(QStringLiteral("frameDialogButtons"));
    frameDialogButtons->setFrameShape(QFrame::NoFrame);
    auto *buttons = new QHBoxLayout(frameDialogButtons);
    buttons->setObjectName(QStringLiteral("horizontalLayout_3"));
    buttons->setContentsMargins(0, 0, 0, 0);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, frameDialogButtons);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setCenterButtons(true);
    buttons->addWidget(buttonBox);
    grid->addWidget(frameDialogButtons, 3, 0);
    stackedWidget->setCurrentIndex(PAGE_MIN_MAX);

    // Looks the texts up under the form's name; the class's own tr() would search under the class
    // name instead.
    const auto tr = [](const char *text) { return QCoreApplication::translate("FilterHeaderDialog", text); };
    setWindowTitle(tr("Set Filter"));
    labelMin->setText(tr("Min:"));
    labelMax->setText(tr("Max:"));
    labelFilterText->setText(tr("Filter substring (case-insensitive):"));
}

void CFilterHeaderDialog::SetRule(const FILTER_RULE &Rule)
{
    // Has to be stored first: FormatBound and, through textChanged, IsInputValid read the flags
    // and the base from m_rule.
    m_rule = Rule;
    if (Rule.numeric != 1) {
        stackedWidget->setCurrentIndex(PAGE_FILTER_TEXT);
        lineEditFilterText->setText(Rule.text);
        return;
    }
    stackedWidget->setCurrentIndex(PAGE_MIN_MAX);
    lineEditMin->setText(FormatBound(Rule.min, true));
    lineEditMax->setText(FormatBound(Rule.max, false));
}

QString CFilterHeaderDialog::FormatBound(double Value, bool Lower) const
{
    // A rule that isn't set and a bound at or past the limits above show as an empty field. So the
    // -DBL_MAX or DBL_MAX that ParseBound stores for an empty field comes back as an empty field.
    if (!m_rule.set || (Lower ? Value <= kNoLowerBound : Value >= kNoUpperBound))
        return QString();
    if (m_rule.flags & COLUMN_FLAG_FLOAT)
        return QString::number(Value, 'g', 6);
    // Hexadecimal values are written unsigned, so zero or less becomes 0; 255 becomes FF, without
    // a prefix.
    if (m_rule.base == 16)
        return QString::number(Value <= 0 ? U64(0) : U64(Value), 16).toUpper();
    return QString::number(qint64(Value));
}

bool CFilterHeaderDialog::ParseBound(const QString &Text, bool Lower, double *pValue) const
{
    if (Text.isEmpty()) {
        *pValue = Lower ? -DBL_MAX : DBL_MAX;
        return true;
    }
    bool ok = false;
    // The float flag goes before the base, as in FormatBound. With base 0 Qt goes by the prefix:
    // 16 and 0x10 give the same number, and 010 is read as octal 8.
    if (m_rule.flags & COLUMN_FLAG_FLOAT)
        *pValue = Text.toDouble(&ok);
    else if (m_rule.base == 16)
        *pValue = double(Text.toULongLong(&ok, 16));
    else
        *pValue = double(Text.toLongLong(&ok, 0));
    return ok;
}

// Joins the fields as typed: 10 and 20 give 10-20, a lone minimum of 10 gives >=10 and a lone
// maximum of 20 gives <=20.
QString CFilterHeaderDialog::MinMaxText() const
{
    const QString min = lineEditMin->text();
    const QString max = lineEditMax->text();
    if (min.isEmpty() && max.isEmpty())
        return QString();
    if (min.isEmpty())
        return QStringLiteral("<=") + max;
    if (max.isEmpty())
        return QStringLiteral(">=") + min;
    return min + QLatin1Char('-') + max;
}

bool CFilterHeaderDialog::IsInputValid() const
{
    if (stackedWidget->currentIndex() != PAGE_MIN_MAX)
        return true;
    double min = 0, max = 0;
    if (!ParseBound(lineEditMin->text(), true, &min) || !ParseBound(lineEditMax->text(), false, &max))
        return false;
    // The text goes to the column's filter, which reads it again: what it
    // cannot read would hide every row without a word.
    const QString text = MinMaxText();
    // Two fields that read well alone still have to read as one text: the minus sign is also the
    // separator, so -20 and -10 join to -20--10. An empty text means no filter and passes.
    return text.isEmpty() || CSortFilter::ParseFilterRule(text, m_rule.flags, m_rule.base).numeric == 1;
}

// The numeric, base and flags fields are carried over from the rule given to SetRule, as the form
// can't change them. The results of ParseBound aren't looked at here, which relies on OK being
// disabled while IsInputValid is false.
FILTER_RULE CFilterHeaderDialog::GetRule() const
{
    FILTER_RULE rule;
    rule.numeric = m_rule.numeric;
    rule.base = m_rule.base;
    rule.flags = m_rule.flags;
    if (stackedWidget->currentIndex() != PAGE_MIN_MAX) {
        rule.text = lineEditFilterText->text();
        // A substring rule counts as set even with an empty text, unlike the bounds page, where
        // two empty fields give set = 0.
        rule.set = 1;
        return rule;
    }
    ParseBound(lineEditMin->text(), true, &rule.min);
    ParseBound(lineEditMax->text(), false, &rule.max);
    rule.text = MinMaxText();
    rule.set = rule.text.isEmpty() ? 0 : 1;
    return rule;
}

void CFilterHeaderDialog::OnEditBoxTextChanged()
{
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(IsInputValid());
}

void CFilterHeaderDialog::OnButtonOkClicked() { accept(); }
void CFilterHeaderDialog::OnButtonCancelClicked() { reject(); }

QPoint CFilterHeaderDialog::GetDialogCenterPos(QDialog *pDialog)
{
    const QWidget *active = QApplication::activeWindow();
    const QPoint centre = active && active != pDialog ? active->mapToGlobal(active->rect().center()) : QCursor::pos();
    const int titleBar = pDialog->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // For a 200 by 100 dialog, a title bar of 24 and a centre of (500, 400) this gives (400, 326).
    QPoint pos = centre - QPoint(pDialog->width() / 2, pDialog->height() / 2 + titleBar);
    // Centred on the mouse near a screen edge the dialog would reach past it,
    // its title and first rows out of sight: keep the whole frame on the screen.
    const QScreen *screen = QGuiApplication::screenAt(centre);
    if (!screen)
        screen = pDialog->screen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        const int w = pDialog->width(), h = pDialog->height() + titleBar;
        // right() is the last pixel inside, hence the + 1: a room from 0 to 1919 and a width of
        // 200 allow x up to 1720. The inner max keeps the upper limit from falling below the lower
        // one, which std::clamp doesn't allow; a dialog larger than the room lands at its left or
        // top edge.
        pos.setX(std::clamp(pos.x(), room.left(), std::max(room.left(), room.right() + 1 - w)));
        pos.setY(std::clamp(pos.y(), room.top(), std::max(room.top(), room.bottom() + 1 - h)));
    }
    return pos;
}

void CFilterHeaderDialog::showEvent(QShowEvent *pEvent)
{
    CDialog::showEvent(pEvent);
    // Shrinks the dialog to the least size its layout allows. This comes before the move, since
    // GetDialogCenterPos works from the current width and height.
    resize(0, 0);
    move(GetDialogCenterPos(this));
    // SetRule causes no textChanged when the bounds stay empty, so the state of OK is set here
    // once.
    OnEditBoxTextChanged();
    QLineEdit *first = stackedWidget->currentIndex() == PAGE_MIN_MAX ? lineEditMin : lineEditFilterText;
    first->setFocus();
    first->selectAll();
}
