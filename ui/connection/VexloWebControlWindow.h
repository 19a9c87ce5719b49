// CVexloWebControlWindow: the probe's own web control panel, shown in a dockable window.
#pragma once

#include "ui/framework/Window.h"

#include <QUrl>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTextBrowser;

// Loads the control panel page from the address the device reported at
// connect, when the window is visible and enabled and whenever a connection
// completes. Without a web engine the page is fetched as plain HTML (no
// scripts) into a text view, and "Open in Browser" hands the address to the
// desktop's browser. Only the reported address is loaded, and only when it
// is an http address on the loopback interface: links in the page are not
// followed, other hosts and schemes never load. Thread: GUI. Owner: its dock.
class CVexloWebControlWindow : public CWindow {
    Q_OBJECT
public:
    explicit CVexloWebControlWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());

    // The address to load; empty when the device's text is none we load.
    static QUrl CheckedUrl(const QString &text);
    QUrl GetLoadedUrl() const { return m_loaded; }
    QString GetPageText() const;

    QTextBrowser *webView = nullptr;
    QLabel *labelAddress = nullptr;
    QPushButton *buttonOpenInBrowser = nullptr;

public slots:
    bool IsEmpty() override;
    void OnVisibilityChanged(bool Visible) override;
    void OnButtonOpenInBrowserClicked();

signals:
    // A load finished: the page or an error text is shown.
    void PageLoaded(bool ok);

public:
    void OnDeviceConnectDone(int Mode) override;
    // The load step: only while visible and enabled.
    void LoadPage();

private:
    void OnReplyFinished(QNetworkReply *reply);

    QNetworkAccessManager *m_network = nullptr;
    QUrl m_loaded;
};
