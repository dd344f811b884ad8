// An X display of one test's or benchmark's own: Xvfb on a display number it picks itself, and on request the
// window manager openbox and the tray host trayer on it. Keys and the pointer sent there reach no other test.
// Everything it starts ends with the object, and with the test process should that die first.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

// Starts Xvfb, then openbox if asked, then trayer if asked, in that order. It stops at the first
// step that fails, leaving error_ set and ready_ false; whatever it already started is still ended
// by the destructor.
class PrivateDisplay {
  public:
    // The helpers to start besides the X server; both are off by default, so {} gives a bare Xvfb.
    struct Options {
        bool windowManager = false;
        bool tray = false;
    };

    explicit PrivateDisplay(Options options) {
        // Every tool is checked before anything starts; the error ends in " is not installed", the
        // suffix callers look for when they skip a test.
        for (const char* tool : {"Xvfb", "xprop", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                error_ = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
                return;
            }
        }
        // Xvfb picks a free display number itself and writes it to the descriptor given. No key auto-repeat: a
        // stall between a key's press and its release must not type the key twice.
        start(xvfb_, QStringLiteral("Xvfb"),
              {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
               QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
               QStringLiteral("-r")},
              QProcessEnvironment::systemEnvironment());
        // Polls for up to 30 seconds until Xvfb has printed a whole line or has ended; if it ended
        // without a line, the display failed.
        if (!waitFor([this] {
                xvfb_.waitForReadyRead(50);
                return xvfb_.canReadLine() || xvfb_.state() == QProcess::NotRunning;
            }) ||
            !xvfb_.canReadLine()) {
            error_ = QStringLiteral("Xvfb did not start");
            return;
        }
        // Xvfb prints only the number, so a line of "99" becomes the name ":99".
        name_ = QStringLiteral(":") + QString::fromLatin1(xvfb_.readLine().trimmed());
        if (options.windowManager) {
            // openbox counts as started once the root window carries _NET_SUPPORTING_WM_CHECK,
            // which xprop then reports with a window id.
            if (!startHelper(wm_, QStringLiteral("openbox"), {}, [this] {
                    return run(QStringLiteral("xprop"),
                               {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                        .contains(QLatin1String("window id"));
                }))
                return;
        }
        if (options.tray) {
            // trayer counts as started once xdotool finds a window whose class is exactly trayer;
            // the anchors keep longer class names out.
            if (!startHelper(tray_, QStringLiteral("trayer"),
                             {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                              QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                              QStringLiteral("--height"), QStringLiteral("24")},
                             [this] {
                                 return !run(QStringLiteral("xdotool"),
                                             {QStringLiteral("search"), QStringLiteral("--class"),
                                              QStringLiteral("^trayer$")})
                                             .trimmed()
                                             .isEmpty();
                             }))
                return;
        }
        // Reached only when every requested helper is up.
        ready_ = true;
    }

    ~PrivateDisplay() {
        // The tray and the window manager end before the X server they are connected to. Each gets
        // SIGTERM, then SIGKILL after 3 seconds; a process never started is NotRunning and is
        // skipped.
        for (QProcess* p : {&tray_, &wm_, &xvfb_}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000)) {
                    p->kill();
                    p->waitForFinished(3000);
                }
            }
        }
    }

    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool isReady() const { return ready_; }
    const QString& error() const { return error_; }
    const QString& name() const { return name_; }

    // QT_QPA_PLATFORM is removed so that a Qt program run here is not held to a platform set in
    // the test's own environment.
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const {
        env.insert(QStringLiteral("DISPLAY"), name_);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

    // Runs a program on this display and answers what it printed.
    QString run(const QString& program, const QStringList& args) const {
        // Answers an empty string when the program has not finished within 10 seconds; what it
        // wrote to standard error is not part of the answer.
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        if (!p.waitForFinished(10000))
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

  private:
    static void start(QProcess& p, const QString& program, const QStringList& args, const QProcessEnvironment& env) {
        p.setProcessEnvironment(env);
        p.setStandardErrorFile(QProcess::nullDevice());
        // In the child before exec: the kernel sends it SIGKILL when its parent dies, so nothing
        // outlives a crashed test process.
        p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        p.start(program, args);
    }

    template <typename Ready>
    bool startHelper(QProcess& p, const QString& program, const QStringList& args, Ready ready) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            error_ = program + QStringLiteral(" is not installed");
            return false;
        }
        // Only the helpers' output is discarded; Xvfb's is read, since its display number comes on
        // it.
        p.setStandardOutputFile(QProcess::nullDevice());
        start(p, program, args, environment());
        // Fails on a 30-second timeout, and also when the loop ended because the helper exited
        // rather than became ready.
        if (!waitFor([&] { return p.state() == QProcess::NotRunning || ready(); }) ||
            p.state() == QProcess::NotRunning) {
            error_ = program + QStringLiteral(" did not start");
            return false;
        }
        return true;
    }

    // Polls every 20 ms for up to 30 seconds, processing events on each pass so that QProcess
    // states and output are brought up to date.
    template <typename Done> static bool waitFor(Done done) {
        QElapsedTimer clock;
        clock.start();
        while (!clock.hasExpired(30000)) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    QProcess xvfb_;
    QProcess wm_;
    QProcess tray_;
    QString name_;
    QString error_;
    bool ready_ = false;
};
