// CVexloWebControlWindow: the probe's own web control panel, shown in a dockable window.
#include "ui/connection/VexloWebControlWindow.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "script/GuiAction.h"

#include <QAction>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// A control panel page is a few kilobytes; a peer sending more is cut off.
constexpr qint64 kMaxPageBytes = 1 << 20;
// This limits inactivity, not the whole load: Qt aborts the request when no data moves for five
// seconds, and OnReplyFinished then shows the error.
constexpr int kLoadTimeoutMs = 5000;

} // namespace

CVexloWebControlWindow::CVexloWebControlWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CWindow(pParent, QStringLiteral("VexloWebControlWindow"), Flags)
{
    resize(504, 161);
    setFocusPolicy(Qt::StrongFocus);
    SetWindowTitle(tr("Vexlo Control Panel"));
    auto *action = new QAction(QIcon(QStringLiteral(":/Resources/Icons/quill-help.png")), tr("Co&mmands"), this);
    action->setObjectName(QStringLiteral("actionConsoleHelp"));
    action->setToolTip(tr("Show Command Help"));
    action->setStatusTip(tr("Display Command List"));
    addAction(action);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *layout = new QVBoxLayout(central);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    labelAddress = new QLabel(central);
    labelAddress->setObjectName(QStringLiteral("labelAddress"));
    labelAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    buttonOpenInBrowser = new QPushButton(tr("Open in Browser"), central);
    buttonOpenInBrowser->setObjectName(QStringLiteral("buttonOpenInBrowser"));
    // Stays disabled until LoadPage has found an address that CheckedUrl accepts.
    buttonOpenInBrowser->setEnabled(false);
    bar->addWidget(labelAddress, 1);
    bar->addWidget(buttonOpenInBrowser);
    layout->addLayout(bar);
    webView = new QTextBrowser(central);
    webView->setObjectName(QStringLiteral("webView"));
    webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The page is shown, never navigated: no link leads elsewhere.
    webView->setOpenLinks(false);
    webView->setOpenExternalLinks(false);
    layout->addWidget(webView);
    setCentralWidget(central);

    m_network = new QNetworkAccessManager(this);
    // Redirects are not followed, since the new target would not have passed through CheckedUrl
    // and could lie on another host.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(m_network, &QNetworkAccessManager::finished, this, &CVexloWebControlWindow::OnReplyFinished);
    connect(buttonOpenInBrowser, &QPushButton::clicked, this, &CVexloWebControlWindow::OnButtonOpenInBrowserClicked);

    GuiAction::Link(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    CWindow::Clear();
    SetFlag(WINDOW_FLAG_MODIFIABLE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, true);
}

// Returns the address only if it passes each test, otherwise an empty QUrl that callers check with
// isEmpty(). The host is compared as a whole, so a longer name that merely begins with "localhost"
// fails. Any port is accepted, but https and embedded user names are not.
QUrl CVexloWebControlWindow::CheckedUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString host = url.host();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
                          host == QLatin1String("::1");
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !loopback || !url.userInfo().isEmpty())
        return QUrl();
    return url;
}

// Goes by the connection and not by the text view, so the window counts as non-empty while
// connected even if the page failed to load.
bool CVexloWebControlWindow::IsEmpty()
{
    const CDevice *dev = DEVEVENT_GetDevice();
    return !dev || !dev->IsConnected();
}

// Also runs when the window is hidden; LoadPage then returns at once. Each showing fetches the
// page anew.
void CVexloWebControlWindow::OnVisibilityChanged(bool Visible)
{
    CWindow::OnVisibilityChanged(Visible);
    LoadPage();
}

void CVexloWebControlWindow::OnDeviceConnectDone(int Mode)
{
    CWindow::OnDeviceConnectDone(Mode);
    LoadPage();
}

void CVexloWebControlWindow::LoadPage()
{
    if (!IsVisible() || !IsEnabled())
        return;
    CDevice *dev = DEVEVENT_GetDevice();
    const QString text = dev ? dev->GetVexloWebserverURL() : QString();
    const QUrl url = CheckedUrl(text);
    // The device's text is shown even when it is rejected, so the user can see what was reported.
    labelAddress->setText(text);
    buttonOpenInBrowser->setEnabled(!url.isEmpty());
    if (url.isEmpty()) {
        webView->setPlainText(text.isEmpty() ? tr("The probe reports no control panel.")
                                             : tr("Not loaded: %1 is no address on this computer.").arg(text));
        emit ContentChanged();
        // No request is started on this path, so the signal is sent here to give listeners their
        // one result per load.
        emit PageLoaded(false);
        return;
    }
    // Recorded when the request starts, so GetLoadedUrl does not tell whether the page arrived. A
    // rejected address leaves the previous value in place.
    m_loaded = url;
    QNetworkRequest request(url);
    request.setTransferTimeout(kLoadTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    // Aborting makes the reply finish with an error, so an oversized page (over 1048576 bytes)
    // ends in the error branch of OnReplyFinished. With the reply as context object, the
    // connection goes away together with it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxPageBytes)
            reply->abort();
    });
    emit ContentChanged();
}

void CVexloWebControlWindow::OnReplyFinished(QNetworkReply *reply)
{
    // The reply is still emitting its signal, so it must not be deleted directly; deleteLater
    // waits for the event loop.
    reply->deleteLater();
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (ok)
        webView->setHtml(QString::fromUtf8(reply->read(kMaxPageBytes)));
    else
        webView->setPlainText(tr("The control panel at %1 does not answer: %2").arg(reply->url().toString(), reply->errorString()));
    emit PageLoaded(ok);
}

void CVexloWebControlWindow::OnButtonOpenInBrowserClicked()
{
    // Asks the device again and repeats the check instead of using m_loaded, so an address that
    // has changed or vanished since the last load is respected.
    CDevice *dev = DEVEVENT_GetDevice();
    const QUrl url = CheckedUrl(dev ? dev->GetVexloWebserverURL() : QString());
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

QString CVexloWebControlWindow::GetPageText() const
{
    return webView->toPlainText();
}
