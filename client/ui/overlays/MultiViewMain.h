// The drawer: a panel 280 wide over the left of the window, above a dimmed backdrop whose click closes it. It
// shows the current database's name and creation time, the database option, create, open and multi-select
// buttons, the recent databases (the first entry is the current database, its path the entry's data), and
// the options and help buttons. While the window is locked it offers only the choice of a database.
//
// The recent list:
// (1) Entries are unique by absolute path; the first entry is the current database, and it is the one entry
//     shown highlighted, whatever the user clicked or removed.
// (2) Every entry but the first carries a removal glyph; the first cannot be removed from the list.
// (3) A file that has not opened as a database stands in the list only while it is the current one: it leaves
//     the list when another file is put first, and the settings never keep it, so a file of another kind is
//     not opened again at the next start.
#pragma once

#include "overlays/RecentEntryLayout.h"

#include <QFrame>
#include <QStringList>

class QFileDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class TFormMain;
class TdmDb;

class MultiViewMain : public QFrame {
    Q_OBJECT

  public:
    // The drawer and its backdrop lie on window, over its pages.
    MultiViewMain(TFormMain& form, TdmDb& db, QWidget* window);

    void openDrawer();
    void closeDrawer();
    bool isOpen() const;
    void fitToWindow();
    void setLocked(bool locked);

    // --- The recent list ---
    // The path of the first entry, empty while the list is empty.
    QString currentPath() const;
    QStringList recentPaths() const;
    // The paths the settings keep: those of the entries whose files opened.
    QStringList keptRecentPaths() const;
    // The path line that the recent list paints under the name of the entry at row.
    QString recentDetailShown(int row) const;
    void clearRecent();
    void appendRecent(const QString& path);
    // Puts path first, once, and names the drawer after it.
    void putRecentFirst(const QString& path);
    // Records that the current database opened; whether that was news.
    bool markCurrentOpened();
    void FillRecentItem(const QString& path, QListWidgetItem* item);
    // Removes the entry at row; the first entry stays.
    void removeRecent(int row);

    // --- Handlers ---
    // A click on the entry at row: opens its database, or removes the entry when its file is gone; a click on
    // the removal glyph removes the entry.
    void ListViewRecentItemClickEx(int row, RecentEntryLayout::Part part);
    void ButtonCreateDbClick();
    void ButtonOpenDbClick();
    void ButtonDbMoreClick();
    void toolOptionClick();

    QWidget* MultiViewBackdrop;
    QLabel* LabelDbName;
    QLabel* LabelCreatedAt;
    QToolButton* ButtonDbMore;
    QToolButton* ButtonCreateDb;
    QToolButton* ButtonOpenDb;
    QListWidget* ListViewRecent;
    QToolButton* ButtonMultiSelect;
    QToolButton* toolOption;
    QToolButton* toolHelp;
    // The picture of every recent entry.
    QLabel* ImageDb;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Whether an entry's file has opened as a database.
    static constexpr int kOpenedRole = Qt::UserRole + 1;

    struct RecentHit {
        int row = -1;
        RecentEntryLayout::Part part = RecentEntryLayout::Part::None;
    };

    // Makes a file dialog for database files, in the folder of the current database.
    void prepareDatabaseDialog(QFileDialog& dialog, const char* name) const;
    void highlightCurrent();
    void showCreatedAt();
    RecentHit recentHitAt(const QPoint& pos) const;
    bool recentListEvent(QEvent* event);
    // What the drawer offers: no database option, options or multi-select without an open database, and only
    // the choice of a database while locked.
    void updateAvailability();

    TFormMain& form_;
    TdmDb& dmDb;
    RecentHit pressed_;
    bool locked_ = false;
};
