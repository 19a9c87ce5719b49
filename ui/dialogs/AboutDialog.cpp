// CAboutDialog: the program's about box, its text fitted to the application font and the running program.
#include "ui/dialogs/AboutDialog.h"

#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include "foundation/AppEnvironment.h"
#include "script/GuiAction.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Spans of 9 and 11 points take the application font's size; the version
// and date spans (weight 600) hold placeholders; the body's own size stays.
const char *const kTemplate =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
    "p, li { white-space: pre-wrap; }\n"
    "</style></head><body style=\" font-family:'MS Shell Dlg 2'; font-size:7.8pt; font-weight:400; "
    "font-style:normal;\">\n"
    "<p align=\"center\" style=\" margin:0px;\"><span style=\" font-size:11pt;\">Tavix</span></p>\n"
    "<p align=\"center\" style=\" margin:0px;\"><span style=\" font-size:9pt;\">The Vexlo Debugger</span></p>\n"
    "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin:0px;\"><br /></p>\n"
    "<p align=\"center\" style=\" margin:0px;\"><span style=\" font-size:9pt; font-weight:600;\">V0.00_</span></p>\n"
    "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin:0px;\"><br /></p>\n"
    "<p align=\"center\" style=\" margin:0px;\"><span style=\" font-size:9pt;\">Compiled on:</span></p>\n"
    "<p align=\"center\" style=\" margin:0px;\"><span style=\" font-size:9pt; font-weight:600;\">0000-00-00</span></p>\n"
    "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin:0px;\"><br /></p>\n"
    "<p align=\"center\" style=\" margin:0px;\"><span style=\" font-size:9pt;\">Software for debugging </span></p>\n"
    "<p align=\"center\" style=\" margin:0px;\"><span style=\" font-size:9pt;\">ARM and RISC-V microcontroller programs </span></p>\n"
    "<p align=\"center\" style=\" margin:0px;\"><span style=\" font-size:9pt;\">via Korvel's Vexlo</span></p>\n"
    "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin:0px;\"><br /></p>\n"
    "<p align=\"center\" style=\" margin:0px;\"><span style=\" font-size:9pt;\">2019 - 2025</span></p>\n"
    "<p align=\"center\" style=\" margin:0px;\"><span style=\" font-size:9pt;\">Korvel</span></p>\n"
    "<p align=\"center\" style=\" margin:0px;\"><a href=\"https://www.korvel.example\"><span style=\" "
    "font-size:9pt; text-decoration: underline; color:#0000ff;\">www.korvel.example</span></a></p>\n"
    "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin:0px;\"><br /></p>\n"
    "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin:0px;\"><br /></p>\n"
    "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin:0px;\"><br /></p></body></html>";

// "weight:600;\">": the placeholder starts behind the style's closing quote and bracket.
constexpr int kPlaceholderOffset = 13;

// The text of the n-th (from 0) weight-600 span; empty when there is none.
QString Placeholder(const QString &html, int n)
{
    // Starting at -1 lets the first search begin at 0; each later one begins one character after
    // the previous hit. For n = 1 the loop runs twice and ends at the date span.
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i) {
        at = html.indexOf(QLatin1String("weight:600"), at + 1);
        if (at < 0)
            return QString();
    }
    // "weight:600" has 10 characters and the closing semicolon, quote and bracket make 13. The
    // weight must therefore stay the last property of the style, and the style the last attribute
    // of its span.
    const qsizetype start = at + kPlaceholderOffset;
    // The text runs up to the next tag, which gives V0.00_ for n = 0 in the template. Without a
    // further tag end is -1, and for an empty span it equals start; both cases return an empty
    // string.
    const qsizetype end = html.indexOf(QLatin1Char('<'), start);
    return end > start ? html.mid(start, end - start) : QString();
}

} // namespace

// Leaves the dialog showing the raw template, placeholders included; Init has to follow before it
// is shown.
CAboutDialog::CAboutDialog(QWidget *parent)
    : QDialog(parent)
{
    SetupUi();
}

QString CAboutDialog::GetTemplate()
{
    return QString::fromUtf8(kTemplate);
}

// Works on a copy in a fixed order: sizes, family, placeholders, program name. The placeholders
// are found by their markup and not by their value, so the template can change them freely as long
// as the version's bold span comes before the date's.
QString CAboutDialog::FitTemplate(const QString &html, int pointSize, const QString &family, const QString &version,
                                  const QString &date)
{
    QString text = html;
    // In this order: an 11-point application font then gives 13 points
    // everywhere, the second replacement meeting the results of the first.
    text.replace(QLatin1String("9pt"), QString::number(pointSize) + QLatin1String("pt"));
    // With an 8-point application font, 9pt has become 8pt and 11pt becomes 10pt here. The body's
    // 7.8pt contains neither search text and stays.
    text.replace(QLatin1String("11pt"), QString::number(pointSize + 2) + QLatin1String("pt"));
    text.replace(QLatin1String("MS Shell Dlg 2"), family);
    // Both are read before either is replaced, so the count of bold spans cannot be upset by
    // anything the version text brings in.
    const QString versionPlaceholder = Placeholder(text, 0);
    const QString datePlaceholder = Placeholder(text, 1);
    // The check matters: replacing an empty string would make Qt insert the version around every
    // character of the text.
    if (!versionPlaceholder.isEmpty())
        text.replace(versionPlaceholder, version);
    if (!datePlaceholder.isEmpty())
        text.replace(datePlaceholder, date);
    // The result still contains the name searched for, so fitting a text a second time would add
    // the suffix again. Pass a fresh template each time.
    text.replace(QLatin1String("Tavix"), QLatin1String("Tavix (x64) "));
    return text;
}

// Each widget is created with a parent and each layout is installed in its widget or added to
// another, so Qt's ownership frees them all with the dialog. RetranslateUi comes last because it
// writes into the browser and the button.
void CAboutDialog::SetupUi()
{
    setObjectName(QStringLiteral("AboutDialog"));
    // A starting size only; Init sizes the dialog again from its contents.
    resize(329, 497);
    setModal(true);
    setWindowIcon(GetIcon(QStringLiteral("magnifier-medium-left.png")));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(7);
    verticalLayout->setContentsMargins(6, 6, 6, 7);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setLineWidth(1);
    frame->setAutoFillBackground(true);
    verticalLayout_2 = new QVBoxLayout(frame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(9);
    verticalLayout_2->setContentsMargins(1, 1, 1, 1);
    frame_2 = new QFrame(frame);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    frame_2->setFrameShape(QFrame::NoFrame);
    horizontalLayout = new QHBoxLayout(frame_2);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 4, 0, 0);
    // This expanding spacer and its twin behind the logo share the spare width equally, which
    // keeps the logo centred.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    labelKorvel = new QLabel(frame_2);
    labelKorvel->setObjectName(QStringLiteral("labelKorvel"));
    // Holds until Init, whose setFixedSize replaces both the minimum and the maximum size.
    labelKorvel->setMaximumSize(300, 150);
    labelKorvel->setPixmap(GetPixmap(QStringLiteral("korvel-logo-small.png")));
    // The pixmap is stretched to the label, so the size Init computes decides the shape of the
    // logo and not the image's own proportions.
    labelKorvel->setScaledContents(true);
    labelKorvel->setAlignment(Qt::AlignCenter);
    labelKorvel->setMargin(10);
    horizontalLayout->addWidget(labelKorvel);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addWidget(frame_2);
    textBrowserInfo = new QTextBrowser(frame);
    textBrowserInfo->setObjectName(QStringLiteral("textBrowserInfo"));
    textBrowserInfo->setMinimumHeight(280);
    textBrowserInfo->setFrameShape(QFrame::NoFrame);
    // With both bars off and no interaction, text beyond the box cannot be reached; the height set
    // in Init has to be enough.
    textBrowserInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textBrowserInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textBrowserInfo->setReadOnly(true);
    textBrowserInfo->setFocusPolicy(Qt::NoFocus);
    textBrowserInfo->setTextInteractionFlags(Qt::NoTextInteraction);
    // A click on the address opens nothing, not even inside the browser.
    textBrowserInfo->setOpenExternalLinks(true);
    textBrowserInfo->setOpenLinks(false);
    verticalLayout_2->addWidget(textBrowserInfo);
    verticalLayout->addWidget(frame);
    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout_2 = new QHBoxLayout(widget);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    // The only spacer in this row, so it takes all spare width and pushes the button to the right
    // edge.
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonClose = new QPushButton(widget);
    buttonClose->setObjectName(QStringLiteral("buttonClose"));
    horizontalLayout_2->addWidget(buttonClose);
    verticalLayout->addWidget(widget);
    RetranslateUi();
}

// Puts the raw template back into m_html as well as into the browser. A call after Init would lose
// the fitted text and show the placeholders again.
void CAboutDialog::RetranslateUi()
{
    setWindowTitle(tr("About Tavix"));
    m_html = GetTemplate();
    textBrowserInfo->setHtml(m_html);
    buttonClose->setText(tr("  OK  "));
}

// Call it once, after construction: it fits the template that RetranslateUi left in m_html and
// stores the result in the same member.
void CAboutDialog::Init()
{
    GuiAction::Link(this);
    InitDialogAppearance(this);
    // Taken after InitDialogAppearance, so that a font set there is the one measured.
    const QFontMetrics browserMetrics(textBrowserInfo->font());
    // The logo is as wide as this text in the browser's font, and half as high.
    const QString measure = QStringLiteral("%1 %2 %1").arg(QString(17, QLatin1Char('*')), GetCompanyName());
    // A company name of 6 letters makes a text of 42 characters: 17 stars, a space, the name, a
    // space, 17 stars. The halving below drops a remainder, so a width of 301 gives a height of
    // 150.
    const int w = browserMetrics.horizontalAdvance(measure);
    labelKorvel->setFixedSize(w, w / 2);
    // This count is fixed and does not follow the text. The template has 18 paragraphs, the last
    // three empty; lines added to it, or long ones that wrap, need this number checked. It also
    // overrides the minimum height from SetupUi.
    textBrowserInfo->setFixedHeight(17 * browserMetrics.lineSpacing());
    const QFont app = GetFont(FONT_APP);
    // m_html keeps the very string given to the browser, so GetHtml does not return Qt's rewritten
    // form of it.
    m_html = FitTemplate(m_html, app.pointSize(), app.family(), GetVersionText(), GetProgramFileDate());
    textBrowserInfo->setHtml(m_html);
    SetWidgetBackgroundRole(textBrowserInfo, QPalette::Window);
    // Settles the height for the new contents first; the next line then sets the width to the size
    // hint and keeps that height.
    adjustSize();
    resize(sizeHint().width(), height());
}
