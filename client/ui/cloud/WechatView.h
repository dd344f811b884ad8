// The WeChat tab's view of WeChat's QR sign-in page, which lives in the helper program mirrel-wechat beside
// this program's file (never one found on the search path): the view starts the helper at its first load,
// takes the helper's native window into itself, and hands out each address the page starts to load. The
// browser engine thus never enters this process, and starts only when the WeChat tab opens.
//
// (1) At most one helper runs per view; clear() and the view's end end it (closing its input, then a
//     termination, then a kill), and the helper ends by itself when this process ends (WechatPipe.h).
// (2) What the helper says is untrusted: a line that breaks the format, or too long a line, ends it like a
//     crash does. A helper that is missing, cannot start or ends on its own leaves a message in the view.
#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProcess;
class QVBoxLayout;
namespace wechatpipe {
class LineReader;
struct Message;
} // namespace wechatpipe

class WechatView : public QWidget {
    Q_OBJECT

  public:
    // Whether the browser engine can start: as the root user its sandbox refuses to, and the engine ends the
    // helper, unless the sandbox has been switched off in the environment.
    static bool CanRun();
    // The helper program beside this program's file.
    static QString HelperPath();

    // Turns a message's source text into the text shown.
    using Translate = std::function<QString(const QString&)>;

    // Addresses that start with redirect are handed out but not loaded; helper is the program to start.
    WechatView(const QString& redirect, Translate translate, QWidget* parent, const QString& helper = HelperPath());
    ~WechatView() override;

    // Starts the helper when none runs, and loads address in it.
    void load(const QString& address);
    // The address of the page shown; empty when no helper runs.
    QUrl url() const;
    // Stops the page and ends the helper.
    void clear();
    // The helper's process id while one runs; 0 otherwise.
    qint64 helperProcessId() const;
    // The message shown in place of the page; empty while none is.
    QString message() const;
    // The source texts of the messages.
    static const char* const kMissing;
    static const char* const kStopped;

  signals:
    // The page starts to load address (the main frame only).
    void WebBrowserWechatDidStartLoad(const QString& address);

  private:
    void startHelper();
    void readHelper();
    void handle(const wechatpipe::Message& message);
    void embed(quint32 window);
    void write(const QByteArray& line);
    // Ends the helper; with text, shows it in place of the page.
    void endHelper(const QString& text);
    void showMessage(const QString& text);

    QString redirect_;
    Translate translate_;
    QString helper_;
    QVBoxLayout* column_;
    QLabel* message_;
    QProcess* process_ = nullptr;
    QWidget* container_ = nullptr;
    std::unique_ptr<wechatpipe::LineReader> reader_;
    QUrl url_;
};
