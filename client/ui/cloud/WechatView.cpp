// The WeChat tab's view: the helper's process, its lines and its embedded window.
#include "cloud/WechatView.h"

#include "WechatPipe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <unistd.h>

namespace {

// How long an ended helper has to go after its input closes, and after its termination.
constexpr int kGraceMs = 2000;

void endProcess(QProcess* process) {
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->closeWriteChannel();
    process->terminate();
    QTimer::singleShot(kGraceMs, process, [process] { process->kill(); });
}

} // namespace

const char* const WechatView::kMissing = "The WeChat page cannot start: its helper program is missing!";
const char* const WechatView::kStopped = "The WeChat page has stopped!";

bool WechatView::CanRun() {
    if (::geteuid() != 0)
        return true;
    return qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0 ||
           qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

QString WechatView::HelperPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/mirrel-wechat");
}

WechatView::WechatView(const QString& redirect, Translate translate, QWidget* parent, const QString& helper)
    : QWidget(parent), redirect_(QUrl(redirect).toString(QUrl::FullyEncoded)), translate_(std::move(translate)),
      helper_(helper) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("LabelWechatMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->hide();
    column_->addWidget(message_);
}

WechatView::~WechatView() {
    if (!process_)
        return;
    // The program may be ending: the helper is not left to the event loop.
    process_->disconnect();
    process_->closeWriteChannel();
    process_->terminate();
    if (!process_->waitForFinished(kGraceMs)) {
        process_->kill();
        process_->waitForFinished(kGraceMs);
    }
    delete process_;
}

void WechatView::load(const QString& address) {
    if (!process_)
        startHelper();
    if (process_)
        write(wechatpipe::encode(wechatpipe::Kind::Load, address));
}

QUrl WechatView::url() const {
    return url_;
}

void WechatView::clear() {
    endHelper(QString());
}

qint64 WechatView::helperProcessId() const {
    return process_ ? process_->processId() : 0;
}

QString WechatView::message() const {
    return message_->isHidden() ? QString() : message_->text();
}

void WechatView::startHelper() {
    const QFileInfo program(helper_);
    if (!program.isFile() || !program.isExecutable()) {
        showMessage(QString::fromLatin1(kMissing));
        return;
    }
    message_->hide();
    reader_ = std::make_unique<wechatpipe::LineReader>();
    process_ = new QProcess(this);
    process_->setProgram(program.absoluteFilePath());
    // The page's and the engine's messages may carry a sign-in code: they go nowhere.
    process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_, &QProcess::readyReadStandardOutput, this, [this] { readHelper(); });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            endHelper(QString::fromLatin1(kMissing));
        else if (error == QProcess::Crashed)
            endHelper(QString::fromLatin1(kStopped));
    });
    connect(process_, &QProcess::finished, this, [this] { endHelper(QString::fromLatin1(kStopped)); });
    process_->start(QIODevice::ReadWrite);
    if (process_)
        write(wechatpipe::encode(wechatpipe::Kind::Redirect, redirect_));
}

void WechatView::write(const QByteArray& line) {
    // An address that cannot be sent is not the page's: nothing is loaded.
    if (process_ && !line.isEmpty())
        process_->write(line);
}

void WechatView::readHelper() {
    if (!process_)
        return;
    reader_->append(process_->readAllStandardOutput());
    while (const std::optional<QByteArray> line = reader_->next()) {
        const std::optional<wechatpipe::Message> message = wechatpipe::decode(*line);
        if (!message) {
            endHelper(QString::fromLatin1(kStopped));
            return;
        }
        handle(*message);
        if (!process_)
            return;
    }
    if (reader_->overflowed())
        endHelper(QString::fromLatin1(kStopped));
}

void WechatView::handle(const wechatpipe::Message& message) {
    using wechatpipe::Kind;
    switch (message.kind) {
    case Kind::Window:
        if (container_) {
            endHelper(QString::fromLatin1(kStopped));
            return;
        }
        embed(message.window);
        break;
    case Kind::Start:
        emit WebBrowserWechatDidStartLoad(message.address);
        break;
    case Kind::Url:
        url_ = QUrl(message.address, QUrl::StrictMode);
        break;
    case Kind::Redirect:
    case Kind::Load:
    case Kind::Show:
    case Kind::Clear:
        endHelper(QString::fromLatin1(kStopped));
        break;
    }
}

void WechatView::embed(quint32 window) {
    QWindow* foreign = QWindow::fromWinId(WId(window));
    if (!foreign) {
        endHelper(QString::fromLatin1(kStopped));
        return;
    }
    container_ = QWidget::createWindowContainer(foreign, this);
    container_->setObjectName(QStringLiteral("WechatPageWindow"));
    // A native window of its own holds the helper's at its origin, where the helper puts it when it maps it;
    // held by the top-level window instead, it would lie over the window's header.
    container_->setAttribute(Qt::WA_DontCreateNativeAncestors);
    container_->setAttribute(Qt::WA_NativeWindow);
    column_->addWidget(container_);
    container_->show();
    // The container has taken the window in; the helper maps it only now, inside the tab, never as a window
    // of its own. The request goes after this turn of the event loop, which sends the reparenting first.
    QTimer::singleShot(0, this, [this] {
        if (process_ && container_)
            write(wechatpipe::encode(wechatpipe::Kind::Show));
    });
}

void WechatView::endHelper(const QString& text) {
    if (process_) {
        QProcess* process = process_;
        process_ = nullptr;
        endProcess(process);
    }
    if (container_) {
        // The helper's window goes with the helper; the container lets go of it without touching it.
        container_->hide();
        container_->deleteLater();
        container_ = nullptr;
    }
    url_ = QUrl();
    if (!text.isEmpty())
        showMessage(text);
}

void WechatView::showMessage(const QString& text) {
    message_->setText(translate_ ? translate_(text) : text);
    message_->show();
}
