// The interface settings in the settings file: [UI] (font size and colour scheme of the record view, the
// session-start switch, the lock time in minutes) and [Recent] (db0, db1, ... most recent first). The values
// live in the controls of the record page, the options page and the drawer, which the form asks for them; the form
// holds those of a page not built yet and gives them to it at its build. A
// settings file that cannot be read or written is told once a run; it never stops the start nor costs a record.
#include "mainform/TFormMain.h"

#include "app/EventGuard.h"
#include "desktop/IniFile.h"
#include "overlays/MultiViewMain.h"
#include "pages/options/PageOption.h"
#include "pages/record/PageDetail.h"

#include <QTimer>

#include <tuple>
#include <utility>

namespace {

const QString kUi = QStringLiteral("UI");
const QString kRecent = QStringLiteral("Recent");
constexpr int kRecentRead = 6;

} // namespace

void TFormMain::LoadSettings() {
    const IniFile ini(GetSettingsFilePath());
    const int fontScheme = ini.readInteger(kUi, QStringLiteral("FontScheme"), 0);
    const int colorScheme = ini.readInteger(kUi, QStringLiteral("ColorScheme"), 5);
    const bool startupWhenBoot = ini.readBool(kUi, QStringLiteral("StartupWhenBoot"), false);
    const int lockMinutes = ini.readInteger(kUi, QStringLiteral("WaitLockSeconds"), 0);
    if (pageDetail_) {
        pageDetail_->setSchemes(fontScheme, colorScheme);
    } else {
        std::tie(fontScheme_, colorScheme_) = PageDetail::validSchemes(fontScheme, colorScheme);
    }
    if (pageOption_) {
        // A change of the switch runs its handler, as the user's would.
        pageOption_->setStartupWhenBoot(startupWhenBoot);
        pageOption_->setLockTime(lockMinutes);
    } else {
        // What the page's handlers would do, for the page to show once built.
        if (std::exchange(startupWhenBoot_, startupWhenBoot) != startupWhenBoot)
            Guarded([&] { SetStartupFlag(startupWhenBoot); }, this);
        lockMinutes_ = qBound(0, lockMinutes, PageOption::kMaxLockMinutes);
        enableLockTimer(lockMinutes_ > 0);
    }
    multiViewMain_->clearRecent();
    for (int i = 0; i < kRecentRead; ++i) {
        const QString path = ini.readString(kRecent, QStringLiteral("db%1").arg(i));
        if (!path.isEmpty())
            multiViewMain_->appendRecent(path);
    }
    settingsLoaded_ = true;
    if (ini.state() == IniFile::State::Unreadable)
        TellSettingsProblem(GetLocalText(QStringLiteral("The settings file %1 cannot be read: Mirrel starts with its "
                                                        "defaults and leaves the file as it is."))
                                .arg(ini.path()));
}

void TFormMain::SaveSettings() {
    IniFile ini(GetSettingsFilePath());
    // Told at the start, and never written over.
    if (ini.state() == IniFile::State::Unreadable)
        return;
    ini.writeInteger(kUi, QStringLiteral("FontScheme"), pageDetail_ ? pageDetail_->fontScheme() : fontScheme_);
    ini.writeInteger(kUi, QStringLiteral("ColorScheme"), pageDetail_ ? pageDetail_->colorScheme() : colorScheme_);
    ini.writeBool(kUi, QStringLiteral("StartupWhenBoot"),
                  pageOption_ ? pageOption_->startupWhenBoot() : startupWhenBoot_);
    ini.writeInteger(kUi, QStringLiteral("WaitLockSeconds"), LockMinutes(lockTime()));
    ini.eraseSection(kRecent);
    const QStringList recent = multiViewMain_->keptRecentPaths();
    for (int i = 0; i < recent.size(); ++i)
        ini.writeString(kRecent, QStringLiteral("db%1").arg(i), recent[i]);
    ini.save();
}

void TFormMain::KeepSettings() {
    try {
        SaveSettings();
    } catch (const IniWriteError& e) {
        DebugLog(QString::fromUtf8(e.what()));
        TellSettingsProblem(GetLocalText(QStringLiteral("The settings file %1 cannot be written: changes to the "
                                                        "settings are not kept."))
                                .arg(GetSettingsFilePath()));
    }
}

void TFormMain::TellSettingsProblem(const QString& text) {
    if (std::exchange(settingsProblemTold_, true))
        return;
    DebugLog(text);
    ShowPrompt(text, false);
}

void TFormMain::enableLockTimer(bool on) {
    if (!on)
        TimerLock->stop();
    else if (!TimerLock->isActive() && isVisible())
        TimerLock->start();
}
