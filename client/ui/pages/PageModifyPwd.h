// The password change page: a new password, its confirmation and tip for a new or an open database or for a
// record, with the buttons to set it or to skip it.
#pragma once

#include "pages/FormPage.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class PageModifyPwd : public FormPage {
    Q_OBJECT

  public:
    PageModifyPwd(TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent);

    void clearOnLock() override;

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
};
