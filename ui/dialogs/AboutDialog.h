// CAboutDialog: the program's about box, its text fitted to the application font and the running program.
#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextBrowser;
class QVBoxLayout;

// The maker's logo above a centred rich text: name, subtitle, version, date
// of the program file, what the program does, years, maker and web address.
// The text is a fixed template whose sizes, family, version and date Init
// rewrites. The Help.About handler creates it over the main window, runs it
// modally and deletes it. Thread: GUI. Owner: its creator.
class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget *parent);
    // Fits the logo and the text and writes the version and date into the text.
    void Init();
    // The text as Init left it.
    QString GetHtml() const { return m_html; }

    // Form objects, named as in the form.
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frame = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QFrame *frame_2 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *labelKorvel = nullptr;
    QTextBrowser *textBrowserInfo = nullptr;
    QWidget *widget = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QPushButton *buttonClose = nullptr;

    // The template with the application font's point size, family, version
    // and date put in. Pure text work, for the dialog and its tests.
    static QString FitTemplate(const QString &html, int pointSize, const QString &family, const QString &version,
                               const QString &date);
    static QString GetTemplate();

private:
    void SetupUi();
    void RetranslateUi();

    QString m_html;
};
