// The main window in a temporary home with fake desktop services and a real store: what the program's entry
// does, step by step, so that each test can stop where it wants to look.
#pragma once

#include "FakeDesktop.h"
#include "MrGlobal.h"
#include "TempHome.h"
#include "data/TdmDb.h"
#include "desktop/IniFile.h"
#include "mainform/TFormMain.h"
#include "overlays/LayoutCaptcha.h"
#include "overlays/LayoutMessage.h"
#include "overlays/LayoutWaiter.h"
#include "overlays/MultiViewMain.h"
#include "pages/cloud/PageComment.h"
#include "pages/cloud/PageNotebooksSel.h"
#include "pages/cloud/PageSync.h"
#include "pages/database/PageInputPwd.h"
#include "pages/database/PageModifyPwd.h"
#include "pages/database/PageOpenedDb.h"
#include "pages/options/PageOption.h"
#include "pages/record/PageDetail.h"
#include "pages/recordlist/PageHome.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class WindowFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        if (form) {
            form->FormDestroy();
            form.reset();
        }
    }

    // Writes the settings file as a user's earlier runs would have left it.
    static void writeSettings(const QByteArray& text) {
        QFile file(GetSettingsFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    static QByteArray laterRun(const QByteArray& more = {}) { return "[Mirrel]\nFirstRun=0\n" + more; }

    // Makes the window and runs its creation, then shows it, as the program's entry does, and waits for the
    // start to finish.
    TFormMain& start() {
        form = std::make_unique<TFormMain>(db, nullptr, desktop.platform());
        form->FormCreate();
        form->show();
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
        // The most recent database opens once the window has been painted.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isOpenPending(); }, 5000));
        return *form;
    }

    static IniFile settings() { return IniFile(GetSettingsFilePath()); }

    // Runs action once the next modal dialog is open, then lets the caller's exec() go on.
    static void whenDialogOpens(std::function<void()> action) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (qobject_cast<QDialog*>(w) && w->isVisible()) {
                    poll->deleteLater();
                    poll->stop();
                    action();
                    return;
                }
            }
        });
        poll->start(10);
    }

    static bool anyDialogVisible() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(w) && w->isVisible())
                return true;
        }
        return false;
    }

    TempHome home;
    FakeDesktop desktop;
    TdmDb db;
    std::unique_ptr<TFormMain> form;
};
