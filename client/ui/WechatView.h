// The web view of the WeChat sign-in tab: WeChat's QR sign-in page in a browser profile of its own that keeps
// nothing on disk. Only the page itself may navigate (no frames' navigations count, no pop-ups, no downloads,
// no permissions, no drops). Each address the page starts to load is handed out before it loads; the redirect
// to the sign-in site, which carries the code, is not loaded at all, since the program signs in with the code
// itself. Making the first of these starts the browser engine's processes; the program makes it only when the
// WeChat tab is first shown. The engine draws through OpenGL, so the first view makes Qt replace the main
// window's native window, which the window base follows.
#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;
class WechatPage;

class WechatView : public QWidget {
    Q_OBJECT

  public:
    // Whether the browser engine can start in this process: as the root user its sandbox refuses to, and the
    // engine ends the whole program, unless the sandbox has been switched off in the environment.
    static bool CanRun();

    // Addresses that start with redirect are handed out but not loaded.
    WechatView(const QString& redirect, QWidget* parent);
    ~WechatView() override;

    void load(const QString& address);
    // The address of the page shown.
    QUrl url() const;
    // Stops loading and shows an empty page.
    void clear();

  signals:
    // The page starts to load address (the main frame only).
    void WebBrowserWechatDidStartLoad(const QString& address);

  private:
    QWebEngineProfile* profile_;
    WechatPage* page_;
    QWebEngineView* view_;
};
