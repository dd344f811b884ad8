// The password change page's design.
#include "pages/PageModifyPwd.h"

#include "DesignKit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

// Builds the page from the top down: the header bar, then a body whose widgets sit between
// stretches of 1 and 2, so spare height goes one part above the form and two parts below it, which
// keeps the form above the middle.
PageModifyPwd::PageModifyPwd(TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent)
    : FormPage("PageModifyPwd", form, db, net, parent) {
    auto* page = column(this);
    QFrame* bar = header("ToolBarModifyPwd", this);
    toolPwdBack = tool("toolPwdBack", QStringLiteral("Back"), QStringLiteral("‹"), bar);
    // Both titles are made and share the bar. LabelModifyPassword is hidden here, so the page
    // starts as the create page.
    LabelModifyPassword = title("LabelModifyPassword", QStringLiteral("Modify password"), bar);
    LabelCreatePassword = title("LabelCreatePassword", QStringLiteral("Create password"), bar);
    LabelModifyPassword->setVisible(false);
    rowOf(bar)->addWidget(toolPwdBack);
    rowOf(bar)->addWidget(LabelModifyPassword, 1, Qt::AlignCenter);
    rowOf(bar)->addWidget(LabelCreatePassword, 1, Qt::AlignCenter);
    // The 48-pixel gap on the right sits across from the back button, so the title's centred space
    // has something at both ends.
    rowOf(bar)->addSpacing(48);
    page->addWidget(bar);
    auto* body = new QWidget(this);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);
    labelModifyPwdTip = plainLabel("labelModifyPwdTip", body);
    labelModifyPwdTip->setAlignment(Qt::AlignCenter);
    labelModifyPwdTip->setWordWrap(true);
    // The third argument is true for the three password boxes and false for the tip box.
    EditPwdOld = edit("EditPwdOld", QStringLiteral("Old password"), true, body);
    // The old password box starts hidden, like the modify title.
    EditPwdOld->setVisible(false);
    EditPwdNew = edit("EditPwdNew", QStringLiteral("New password"), true, body);
    EditPwdConfirm = edit("EditPwdConfirm", QStringLiteral("Confirm password"), true, body);
    EditPwdTip = edit("EditPwdTip", QStringLiteral("Password tip"), false, body);
    ButtonPasswordOk = button("ButtonPasswordOk", QStringLiteral("Ok"), body);
    // Skip and a second Ok share this row. Its zero margins keep them in line with the column's
    // other widgets.
    LayoutSkipOk = make<QWidget>("LayoutSkipOk", body);
    auto* skipOk = new QHBoxLayout(LayoutSkipOk);
    skipOk->setContentsMargins(0, 0, 0, 0);
    SpeedButton2 = button("SpeedButton2", QStringLiteral("Skip"), LayoutSkipOk);
    Button4 = button("Button4", QStringLiteral("Ok"), LayoutSkipOk);
    skipOk->addWidget(SpeedButton2);
    skipOk->addWidget(Button4);
    col->addStretch(1);
    // The order of this list is the order on screen, from the tip text down to the Skip/Ok row.
    for (QWidget* w : std::initializer_list<QWidget*>{labelModifyPwdTip, EditPwdOld, EditPwdNew, EditPwdConfirm,
                                                      EditPwdTip, ButtonPasswordOk, LayoutSkipOk})
        col->addWidget(w);
    col->addStretch(2);
    page->addWidget(body, 1);
}

void PageModifyPwd::clearOnLock() {
    // Empties all four boxes, including the hidden old password box and the tip.
    for (QLineEdit* box : {EditPwdNew, EditPwdConfirm, EditPwdTip, EditPwdOld})
        box->clear();
}
