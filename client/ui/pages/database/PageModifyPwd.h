// The password change page: a new password, its confirmation and tip for a new or an open database or for a
// record, with the buttons to set it or to skip it. Changing the password of a database that has one asks
// for the current password too: the window never keeps a database password after the store has used it.
//
// What the page shows, by how it was asked for (prepare):
//   create, database  "Create password": new, confirm; Skip and Ok
//   change, database  "Modify password": old, new, confirm; Ok
//   create, record    "Create password": new, confirm, tip; Ok
#pragma once

#include "MrGlobal.h"
#include "pages/FormPage.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class PageModifyPwd : public FormPage {
    Q_OBJECT

  public:
    PageModifyPwd(const PageContext& context, QWidget* parent);

    void clearOnLock() override;

    void ButtonModifyPasswordClick();
    void ButtonSkipClick();
    void toolPwdBackClick();

    // Sets the page up for a new password of a kind: the title, the boxes and buttons, the tip line (the
    // database path or the record title), empty boxes.
    void prepare(bool create, MrPasswordType kind, const QString& tip);
    // Gives the keyboard to the first box the page shows.
    void focusFirstBox();

    QLabel* LabelModifyPassword;
    QLabel* LabelCreatePassword;
    QToolButton* toolPwdBack;
    QLabel* labelModifyPwdTip;
    QLineEdit* EditPwdNew;
    QLineEdit* EditPwdConfirm;
    QLineEdit* EditPwdTip;
    QLineEdit* EditPwdOld;
    QPushButton* ButtonPasswordOk;
    QWidget* LayoutSkipOk;
    QPushButton* SpeedButton2;
    QPushButton* Button4;

  signals:
    // The database at path, whole in its file, is the current one from now on and stays in the recent list.
    void recentDatabaseWanted(const QString& path);
    // The database at path has opened under its new password: the window shows it, and a lock ends.
    void databaseOpened(const QString& path);

  private:
    // Whether path names the database the store has open, which a new password re-keys.
    // Whether a lock waited for the database's new password or creation to end (it runs next): nothing more is
    // shown, and the boxes are emptied.
    bool lockWaits(const QString& path, MrActionResult result);
    bool isOpenDatabase(const QString& path) const;
    // The common end of a database made or re-keyed here.
    void databaseReady(const QString& path);
    // Tells why a new database was not made; the open one stays.
    void showCreateFailed(MrActionResult result);
    void clearPasswords();

    // The page asks for the current password (changing a database's password).
    bool asksOldPassword_ = false;
};
