// The password page's design and its handlers.
#include "pages/database/PageInputPwd.h"

#include "widgets/DesignKit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

// Builds a header with the drawer button and a hidden back button (prepare shows one of the two)
// over a centred form: the tip, the password box, the record hint row and Ok.
PageInputPwd::PageInputPwd(const PageContext& context, QWidget* parent) : FormPage("PageInputPwd", context, parent) {
    auto* page = column(this);
    QFrame* bar = header("ToolBarInputPwd", this);
    toolInputPwdMIsc = tool("toolInputPwdMIsc", QStringLiteral("Option"), QStringLiteral("☰"), bar);
    toolInputPwdBack = tool("toolInputPwdBack", QStringLiteral("Back"), QStringLiteral("‹"), bar);
    toolInputPwdBack->setVisible(false);
    Label1 = title("Label1", QStringLiteral("Input password"), bar);
    rowOf(bar)->addWidget(toolInputPwdMIsc);
    rowOf(bar)->addWidget(toolInputPwdBack);
    rowOf(bar)->addWidget(Label1, 1, Qt::AlignCenter);
    rowOf(bar)->addSpacing(48);
    page->addWidget(bar);

    auto* body = new QWidget(this);
    QVBoxLayout* col = formColumn(body);
    LabelInputPasswordTip = plainLabel("LabelInputPasswordTip", body);
    LabelInputPasswordTip->setAlignment(Qt::AlignCenter);
    LabelInputPasswordTip->setWordWrap(true);
    EditInputPassword = edit("EditInputPassword", QStringLiteral("Password"), true, body);
    // The hint caption and text sit in one row widget, so a single setVisible shows or hides both.
    // It starts hidden.
    LayoutRecordPwdTip = make<QWidget>("LayoutRecordPwdTip", body);
    auto* tipRow = new QHBoxLayout(LayoutRecordPwdTip);
    tipRow->setContentsMargins(0, 0, 0, 0);
    tipRow->addWidget(label("LabelRecordPwdTipCaption", QStringLiteral("Password Tip : "), LayoutRecordPwdTip));
    LabelRecordPwdTip = plainLabel("LabelRecordPwdTip", LayoutRecordPwdTip);
    tipRow->addWidget(LabelRecordPwdTip, 1);
    LayoutRecordPwdTip->setVisible(false);
    Button1 = button("Button1", QStringLiteral("Ok"), body);
    // One part of spare height above and two below keep the form above the middle.
    col->addStretch(1);
    col->addWidget(LabelInputPasswordTip);
    col->addWidget(EditInputPassword);
    col->addWidget(LayoutRecordPwdTip);
    col->addWidget(Button1);
    col->addStretch(2);
    page->addWidget(body, 1);

    connectGuarded(host_.hostWindow(), Button1, &QPushButton::clicked, [this] { ButtonInputPasswordClick(); });
    connectGuarded(host_.hostWindow(), EditInputPassword, &QLineEdit::returnPressed,
                   [this] { ButtonInputPasswordClick(); });
    connectGuarded(host_.hostWindow(), toolInputPwdMIsc, &QToolButton::clicked, [this] { toolInputPwdMIscClick(); });
    connect(toolInputPwdBack, &QToolButton::clicked, this, &FormPage::homeWanted);
}

// Only the record hint is dropped here. The password box is emptied by prepare and clearPassword.
void PageInputPwd::clearOnLock() {
    LabelRecordPwdTip->clear();
    LayoutRecordPwdTip->setVisible(false);
}

void PageInputPwd::ButtonInputPasswordClick() {
    // The hint is hidden before each try and comes back only through showRecordPasswordTip.
    LayoutRecordPwdTip->setVisible(false);
    switch (host_.passwordType()) {
    // For a database, the tip label's text is passed as the path. For the lock, the host's current
    // database path is passed. Only a record passes the typed password itself.
    case mrpDatabase:
        emit databasePasswordEntered(LabelInputPasswordTip->text());
        break;
    case mrpLock:
        emit databasePasswordEntered(host_.currentDatabasePath());
        break;
    case mrpRecord:
        emit recordPasswordEntered(EditInputPassword->text());
        break;
    }
    // A wrong password stays in the box for the user to look at, selected, so that the next one typed
    // replaces it instead of joining it.
    if (host_.isCurrentPage(this) && !EditInputPassword->text().isEmpty())
        EditInputPassword->selectAll();
}

void PageInputPwd::toolInputPwdMIscClick() {
    emit drawerWanted(true);
}

// The drawer button shows for database and lock passwords. The back button, which leads home,
// shows only for a record password.
void PageInputPwd::prepare(MrPasswordType kind, const QString& tip) {
    LabelInputPasswordTip->setText(tip);
    toolInputPwdMIsc->setVisible(kind != mrpRecord);
    toolInputPwdBack->setVisible(kind == mrpRecord);
    clearPasswordBox(EditInputPassword);
    // A hint belongs to the record whose wrong password showed it.
    LabelRecordPwdTip->clear();
    LayoutRecordPwdTip->setVisible(false);
}

void PageInputPwd::focusPassword() {
    EditInputPassword->setFocus();
}

QString PageInputPwd::tipText() const {
    return LabelInputPasswordTip->text();
}

QString PageInputPwd::enteredPassword() const {
    return EditInputPassword->text();
}

void PageInputPwd::clearPassword() {
    clearPasswordBox(EditInputPassword);
}

// Stays shown until the next try, a prepare or a lock hides it.
void PageInputPwd::showRecordPasswordTip(const QString& tip) {
    LabelRecordPwdTip->setText(tip);
    LayoutRecordPwdTip->setVisible(true);
}
