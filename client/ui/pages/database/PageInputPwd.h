// The password page, the first page of the window: it asks for the password of a database being opened, for
// the lock password of the current database, or for a record's password. The form shows it for a kind of
// password (ShowInputPassword) and remembers that kind; the page's Ok runs the opening the kind asks for.
#pragma once

#include "pages/FormPage.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class PageInputPwd : public FormPage {
    Q_OBJECT

  public:
    PageInputPwd(const PageContext& context, QWidget* parent);

    void clearOnLock() override;

    void ButtonInputPasswordClick();
    void toolInputPwdMIscClick();

    // Sets the page up for a kind of password: the tip above the box, the drawer button or the back button,
    // an empty box.
    void prepare(MrPasswordType kind, const QString& tip);
    void focusPassword();
    QString tipText() const;
    QString enteredPassword() const;
    void clearPassword();
    // Shows a record's password hint under the box, after a wrong record password.
    void showRecordPasswordTip(const QString& tip);

    QLabel* Label1;
    QToolButton* toolInputPwdMIsc;
    QToolButton* toolInputPwdBack;
    QLabel* LabelInputPasswordTip;
    QLineEdit* EditInputPassword;
    QWidget* LayoutRecordPwdTip;
    QLabel* LabelRecordPwdTip;
    QPushButton* Button1;

  signals:
    // The database at path is to open with the password typed here.
    void databasePasswordEntered(const QString& path);
    // The password typed opens the record the record page asked it for.
    void recordPasswordEntered(const QString& password);
};
