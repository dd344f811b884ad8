// The program's run: the claim of the user session (a second start shows the first one's window and ends), the
// desktop services, the store's data module dmDb, the cloud client's data module dmNet and the main window
// FormMain, in that order; the event loop until the window closes (its close button, the tray's "Exit", a
// termination signal); then the window's save-state steps, whose outcome is the exit status, and everything
// goes in the reverse order. The cloud client holds the store, so the store comes first and goes last, and the
// cloud client's background tasks are stopped before the store goes. A broken X connection ends the process
// from inside the event loop; the open record is saved first (LostDisplayGuard).
#include "app/ProgramMain.h"

#include "StoreNetLink.h"
#include "TdmNet.h"
#include "app/EventGuard.h"
#include "app/MrApplication.h"
#include "data/TdmDb.h"
#include "desktop/CoreDumps.h"
#include "desktop/DesktopPlatform.h"
#include "desktop/IniFile.h"
#include "desktop/LostDisplay.h"
#include "desktop/SignalPipe.h"
#include "desktop/SingleInstance.h"
#include "desktop/X11Desktop.h"
#include "mainform/TFormMain.h"

#include <QMetaObject>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <csignal>
#include <cstdio>

namespace {

ServiceSettings ReadServiceSettings() {
    const IniFile ini(GetSettingsFilePath());
    const QString section = QStringLiteral("Service");
    return ServiceSettings{ini.readString(section, QStringLiteral("BaseUrl")),
                           ini.readString(section, QStringLiteral("SiteUrl")),
                           ini.readString(section, QStringLiteral("WechatAppId"))};
}

} // namespace

int RunProgram(int argc, char** argv, const std::function<void(TFormMain&)>& beforeShow) {
    // Before anything is read or typed: no secret of this process may reach a core file or another process.
    DisableCoreDumps();

    // The global keys, the idle time and the tray need X11; under Wayland the program runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !x11desktop::displayReachable()) {
        std::fprintf(stderr, "mirrel: no X server answers on DISPLAY=\"%s\". Mirrel needs an X11 session.\n",
                     qgetenv("DISPLAY").constData());
        return 1;
    }

    MrApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("mirrel"));
    app.setApplicationVersion(QStringLiteral(MIRREL_VERSION));
    app.setQuitOnLastWindowClosed(false);
    TWinForm::SetApplicationIcon();

    QString folderProblem;
    const QString folder = SingleInstance::sessionFolder(&folderProblem);
    SingleInstance session(folder, folderProblem);
    const auto say = [&session](const char* what) {
        std::fprintf(stderr, "mirrel: %s; %s.\n", session.problem().toLocal8Bit().constData(), what);
    };
    switch (session.claim()) {
    case SingleInstance::Claim::Shown:
        return 0;
    case SingleInstance::Claim::NoAnswer:
        std::fprintf(stderr, "mirrel: another Mirrel of this session holds %s but does not answer.\n",
                     session.lockPath().toLocal8Bit().constData());
        return 1;
    case SingleInstance::Claim::Unreachable:
        say("another Mirrel of this session runs, and Ctrl+F2 shows its window");
        return 1;
    case SingleInstance::Claim::FirstUnheard:
        say("a later start cannot show this window, but Ctrl+F2 does");
        break;
    case SingleInstance::Claim::Unguarded:
        say("running without the guard that keeps one Mirrel per session");
        break;
    case SingleInstance::Claim::First:
        break;
    }

    try {
        DesktopPlatform platform;
        TdmDb dmDb;
        StoreNetLink storeForNet(dmDb);
        TdmNet dmNet(storeForNet, ReadServiceSettings());
        TFormMain FormMain(dmDb, &dmNet, platform.view());

        // A later start of the session asks for the window as Ctrl+F2 does.
        QObject::connect(&session, &SingleInstance::showRequested, &FormMain,
                         [&FormMain] { Guarded([&] { FormMain.ShowCentered(); }, &FormMain); });
        SignalPipe termination({SIGTERM, SIGINT, SIGHUP});
        QObject::connect(&termination, &SignalPipe::received, &FormMain, [&FormMain] { FormMain.close(); });
#if QT_CONFIG(sessionmanager)
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &FormMain,
                         [&FormMain] { Guarded([&] { FormMain.SaveSessionState(); }); });
#endif

        FormMain.FormCreate();
        dmNet.setProductName(FormMain.GetAppTitle());
        if (beforeShow)
            beforeShow(FormMain);
        FormMain.show();
        {
            const LostDisplayGuard lostDisplay([&FormMain] { FormMain.SaveOnLostDisplay(); });
            app.exec();
        }

        session.stopListening();
        FormMain.FormSaveState();
        dmNet.stopTasks();
        FormMain.FormDestroy();
        return FormMain.exitStatus();
    } catch (...) {
        const QString text = CurrentExceptionText();
        std::fprintf(stderr, "mirrel: %s\n", text.toLocal8Bit().constData());
        ShowErrorBox(text);
        return 1;
    }
}
