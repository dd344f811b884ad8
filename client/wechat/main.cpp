// The program mirrel-wechat: the WeChat sign-in page in a process of its own, so that the browser engine, its
// libraries and its shared drawing contexts cost the main program nothing until the WeChat tab opens. The
// window starts it from beside its own program file and speaks to it over standard input and output
// (WechatPipe.h); the helper shows WeChat's QR sign-in page in a browser profile that keeps nothing on disk,
// hands out each address the page starts to load, and does not load the redirect to the sign-in site, which
// carries the code, since the window signs in with the code itself. Only the page itself may navigate (no
// frames' navigations count, no pop-ups, no downloads, no permissions, no drops).
//
// (1) The helper ends when its standard input ends: the window closing it, or the window's process ending in
//     any way, since the kernel closes the pipe then. The parent-death signal covers a pipe held open by
//     someone else.
// (2) Nothing of a page, its addresses or its console reaches a log: an address may carry a sign-in code.
#include "WechatPipe.h"

#include <QApplication>
#include <QOpenGLWidget>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void send(const QByteArray& line) {
    if (line.isEmpty())
        return;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The window is gone.
            QCoreApplication::exit(0);
            return;
        }
        done += n;
    }
}

class WechatPage : public QWebEnginePage {
  public:
    WechatPage(QWebEngineProfile* profile, QString redirect, QObject* parent)
        : QWebEnginePage(profile, parent), redirect_(std::move(redirect)) {
        // Pop-ups and downloads are refused by leaving their requests unanswered; permissions explicitly.
        connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
        });
        connect(this, &QWebEnginePage::urlChanged, this, [](const QUrl& url) {
            if (!url.isEmpty())
                send(wechatpipe::encode(wechatpipe::Kind::Url, url.toString(QUrl::FullyEncoded)));
        });
    }

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        Q_UNUSED(type);
        if (!isMainFrame)
            return true;
        const QString address = url.toString(QUrl::FullyEncoded);
        send(wechatpipe::encode(wechatpipe::Kind::Start, address));
        return !address.startsWith(redirect_);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

  private:
    QString redirect_;
};

// The view and its profile, made at the window's "redirect".
class Helper : public QObject {
  public:
    void handle(const wechatpipe::Message& message) {
        using wechatpipe::Kind;
        switch (message.kind) {
        case Kind::Redirect:
            if (!view_)
                make(message.address);
            break;
        case Kind::Load:
            if (page_)
                page_->load(QUrl(message.address));
            break;
        case Kind::Show:
            if (view_)
                view_->show();
            break;
        case Kind::Clear:
            if (page_) {
                page_->triggerAction(QWebEnginePage::Stop);
                page_->setHtml(QString());
            }
            break;
        case Kind::Window:
        case Kind::Start:
        case Kind::Url:
            // The helper's own words: the window does not say them.
            QCoreApplication::exit(2);
            break;
        }
    }

    ~Helper() override {
        // The page goes before its profile, which the engine requires.
        delete view_;
        delete page_;
        delete profile_;
    }

  private:
    void make(const QString& redirect) {
        // A profile without a storage name is off the record: no cookies, cache or history on disk.
        profile_ = new QWebEngineProfile;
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
        page_ = new WechatPage(profile_, redirect, nullptr);
        view_ = new QWebEngineView;
        view_->setPage(page_);
        view_->setAcceptDrops(false);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        view_->setWindowFlags(Qt::FramelessWindowHint);
        // At the origin of the window that takes it in: where it lies once mapped there.
        view_->setGeometry(0, 0, 434, 320);
        // The engine draws into an OpenGL child, and a window made for raster drawing is replaced by a new one
        // when such a child first shows, which would leave the window that took in the old one empty. With
        // this child from the start, the native window is an OpenGL one from its making and stays.
        auto* glChild = new QOpenGLWidget(view_);
        glChild->setGeometry(0, 0, 1, 1);
        glChild->hide();
        // The native window exists now, unmapped: the window takes it in before "show" maps it.
        send(wechatpipe::encodeWindow(quint32(view_->winId())));
    }

    QWebEngineProfile* profile_ = nullptr;
    WechatPage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 0;
    // A write to a window that is gone ends the loop, not the process by a signal.
    std::signal(SIGPIPE, SIG_IGN);

    // The engine shares its drawing contexts; it must be said before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    Helper helper;
    wechatpipe::LineReader reader;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            return;
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        reader.append(QByteArray(buffer, n));
        while (const std::optional<QByteArray> line = reader.next()) {
            const std::optional<wechatpipe::Message> message = wechatpipe::decode(*line);
            if (!message) {
                QCoreApplication::exit(2);
                return;
            }
            helper.handle(*message);
        }
        if (reader.overflowed())
            QCoreApplication::exit(2);
    });
    return app.exec();
}
