// The options page: starting with the desktop session, the idle-lock time, the Markdown syntax page, the
// comment page (shown only while the open database is signed in), the service's home page and the program's
// version, above the logo and the tag line. The two controls that act at once (the start switch and the lock
// time) keep their state here; the form reads and writes it with the other interface settings. The web pages
// lie on the service's web site, whose address is the SiteUrl of the settings file's [Service] section.
#pragma once

#include "pages/FormPage.h"

class MrListBoxItem;
class QAction;
class QCheckBox;
class QLabel;
class QSpinBox;
class QToolButton;

class PageOption : public FormPage {
    Q_OBJECT

  public:
    PageOption(const PageContext& context, QWidget* parent);

    void InitUiText() override;

    void SpinBoxLockChange();
    void Switch1Switch();
    void ActionOpenMarkdownExecute();
    void ListBoxItemAboutClick();
    void ListBoxItemHomeClick();

    // The address of page (empty: the home page) on the web site at siteUrl; empty when siteUrl is.
    static QString SitePageAddress(const QString& siteUrl, const QString& page);

    bool startupWhenBoot() const;
    // Sets the start switch; a change runs its handler, as the user's would.
    void setStartupWhenBoot(bool on);
    // The idle-lock time in minutes as the spin box holds it.
    double lockTime() const;
    void setLockTime(int minutes);
    // The longest idle-lock time the spin box takes.
    static constexpr int kMaxLockMinutes = 999;
    // Shows the settings the window held while the page was not built; no handler runs, they have acted already.
    void showSettings(bool startupWhenBoot, int lockMinutes);

    QToolButton* toolOptionBack;
    QWidget* ListBoxConfig;
    MrListBoxItem* ListBoxItemStartup;
    QCheckBox* Switch1;
    MrListBoxItem* ListBoxItemEnableLock;
    QSpinBox* SpinBoxLock;
    MrListBoxItem* ListBoxItemAboutMd;
    MrListBoxItem* ListBoxItemComment;
    MrListBoxItem* ListBoxItemHome;
    MrListBoxItem* ListBoxItemAbout;
    QAction* ActionOpenMarkdown;
    // The line under the slogan, on what the program does with the notes.
    QLabel* LabelLegal;

  signals:
    // The idle check runs while the lock time is above zero.
    void lockTimerWanted(bool on);
    // The program starts with the session, or not.
    void startupFlagWanted(bool on);

  private:
    QString siteUrl() const;
    // Opens page of the web site in the browser, or says that the service is not configured.
    void openSitePage(const QString& page);
    void showSiteRows();
    void showConfig();
};
