// The WeChat sign-in page's browser profile, page rules and view.
#include "WechatView.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

// The sign-in page type: it denies every permission request and refuses main-frame loads of the
// redirect address after reporting them.
class WechatPage : public QWebEnginePage {
  public:
    // The WechatView is the QObject parent; the view's destructor also deletes the page
    // explicitly, before the profile goes.
    WechatPage(QWebEngineProfile* profile, QString redirect, WechatView* view)
        : QWebEnginePage(profile, view), redirect_(std::move(redirect)), view_(view) {
        // Pop-ups and downloads are refused by leaving their requests unanswered; permissions explicitly.
        connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
        });
    }

  protected:
    // Frame navigations pass without a report. A main-frame address is emitted first and then
    // refused if it starts with the redirect; for example, "<redirect>?code=…" is reported but
    // never loaded. An empty redirect lets every address load.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        Q_UNUSED(type);
        if (!isMainFrame)
            return true;
        // The address is fully encoded, as the redirect is at construction, so the prefix
        // comparison matches like with like.
        const QString address = url.toString(QUrl::FullyEncoded);
        emit view_->WebBrowserWechatDidStartLoad(address);
        return redirect_.isEmpty() || !address.startsWith(redirect_);
    }

  private:
    QString redirect_;
    WechatView* view_;
};

// A non-root effective user can always start the engine; root can only when the sandbox is off,
// either through the variable or the Chromium flag.
bool WechatView::CanRun() {
    if (::geteuid() != 0)
        return true;
    return qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0 ||
           qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

WechatView::WechatView(const QString& redirect, QWidget* parent) : QWidget(parent) {
    // A profile without a storage name is off the record: no cookies, cache or history on disk.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings* settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);

    // The redirect is normalised to the same fully encoded form that acceptNavigationRequest
    // compares against.
    page_ = new WechatPage(profile_, QUrl(redirect).toString(QUrl::FullyEncoded), this);
    view_ = new QWebEngineView(this);
    view_->setPage(page_);
    view_->setAcceptDrops(false);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view_);
}

// The profile is a child of this widget and is freed by the QObject destructor after this body
// runs, so the view and page must be deleted here to go first.
WechatView::~WechatView() {
    // The page goes before its profile, which the engine requires.
    delete view_;
    delete page_;
}

void WechatView::load(const QString& address) {
    page_->load(QUrl(address));
}

QUrl WechatView::url() const {
    return page_->url();
}

void WechatView::clear() {
    // Loading is stopped before the empty page replaces the content, so a pending load cannot
    // bring the old page back.
    page_->triggerAction(QWebEnginePage::Stop);
    page_->setHtml(QString());
}
