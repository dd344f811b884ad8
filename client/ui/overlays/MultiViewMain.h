// The drawer: a panel 280 wide over the left of the window, above a dimmed backdrop whose click closes it. It
// shows the current database's name and creation time, the database option, create, open and multi-select
// buttons, the recent databases (the first entry is the current database, its path the entry's data), and
// the options and help buttons. While the window is locked it offers only the choice of a database.
#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class TFormMain;

class MultiViewMain : public QFrame {
    Q_OBJECT

  public:
    // The drawer and its backdrop lie on window, over its pages.
    MultiViewMain(TFormMain& form, QWidget* window);

    void openDrawer();
    void closeDrawer();
    bool isOpen() const;
    void fitToWindow();
    void setLocked(bool locked);

    // --- The recent list ---
    // The path of the first entry, empty while the list is empty.
    QString currentPath() const;
    QStringList recentPaths() const;
    void clearRecent();
    void appendRecent(const QString& path);
    // Puts path first, once, and names the drawer after it.
    void putRecentFirst(const QString& path);
    void FillRecentItem(const QString& path, QListWidgetItem* item);

    // --- Handlers ---
    void ListViewRecentItemClick(QListWidgetItem* item);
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
    // What the drawer offers: no database option, options or multi-select without an open database, and only
    // the choice of a database while locked.
    void updateAvailability();

    TFormMain& form_;
    bool locked_ = false;
};
