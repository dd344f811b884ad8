// The password change page's design and its handlers.
#include "pages/database/PageModifyPwd.h"

#include "app/UiText.h"
#include "data/TdmDb.h"
#include "widgets/DesignKit.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

// Both titles and both Ok layouts are built, and prepare shows one of each: ButtonPasswordOk
// alone, or the Skip and Ok pair in LayoutSkipOk. The old-password box starts hidden.
PageModifyPwd::PageModifyPwd(const PageContext& context, QWidget* parent) : FormPage("PageModifyPwd", context, parent) {
    auto* page = column(this);
    QFrame* bar = header("ToolBarModifyPwd", this);
    toolPwdBack = tool("toolPwdBack", QStringLiteral("Back"), QStringLiteral("‹"), bar);
    LabelModifyPassword = title("LabelModifyPassword", QStringLiteral("Modify password"), bar);
    LabelCreatePassword = title("LabelCreatePassword", QStringLiteral("Create password"), bar);
    LabelModifyPassword->setVisible(false);
    rowOf(bar)->addWidget(toolPwdBack);
    rowOf(bar)->addWidget(LabelModifyPassword, 1, Qt::AlignCenter);
    rowOf(bar)->addWidget(LabelCreatePassword, 1, Qt::AlignCenter);
    rowOf(bar)->addSpacing(48);
    page->addWidget(bar);
    auto* body = new QWidget(this);
    QVBoxLayout* col = formColumn(body);
    labelModifyPwdTip = plainLabel("labelModifyPwdTip", body);
    labelModifyPwdTip->setAlignment(Qt::AlignCenter);
    labelModifyPwdTip->setWordWrap(true);
    EditPwdOld = edit("EditPwdOld", QStringLiteral("Old password"), true, body);
    EditPwdOld->setVisible(false);
    EditPwdNew = edit("EditPwdNew", QStringLiteral("New password"), true, body);
    EditPwdConfirm = edit("EditPwdConfirm", QStringLiteral("Confirm password"), true, body);
    EditPwdTip = edit("EditPwdTip", QStringLiteral("Password tip"), false, body);
    EditPwdTip->setMaxLength(TdmDb::kPasswordTipLimit);
    ButtonPasswordOk = button("ButtonPasswordOk", QStringLiteral("Ok"), body);
    LayoutSkipOk = make<QWidget>("LayoutSkipOk", body);
    auto* skipOk = new QHBoxLayout(LayoutSkipOk);
    skipOk->setContentsMargins(0, 0, 0, 0);
    SpeedButton2 = button("SpeedButton2", QStringLiteral("Skip"), LayoutSkipOk);
    Button4 = button("Button4", QStringLiteral("Ok"), LayoutSkipOk);
    skipOk->addWidget(SpeedButton2);
    skipOk->addWidget(Button4);
    col->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{labelModifyPwdTip, EditPwdOld, EditPwdNew, EditPwdConfirm,
                                                      EditPwdTip, ButtonPasswordOk, LayoutSkipOk})
        col->addWidget(w);
    col->addStretch(2);
    page->addWidget(body, 1);

    connectGuarded(host_.hostWindow(), ButtonPasswordOk, &QPushButton::clicked,
                   [this] { ButtonModifyPasswordClick(); });
    connectGuarded(host_.hostWindow(), Button4, &QPushButton::clicked, [this] { ButtonModifyPasswordClick(); });
    connectGuarded(host_.hostWindow(), SpeedButton2, &QPushButton::clicked, [this] { ButtonSkipClick(); });
    connectGuarded(host_.hostWindow(), toolPwdBack, &QToolButton::clicked, [this] { toolPwdBackClick(); });
    // Enter in any box is the Ok button.
    for (QLineEdit* box : {EditPwdOld, EditPwdNew, EditPwdConfirm, EditPwdTip})
        connectGuarded(host_.hostWindow(), box, &QLineEdit::returnPressed, [this] { ButtonModifyPasswordClick(); });
}

void PageModifyPwd::clearOnLock() {
    clearPasswords();
}

// Password boxes go through clearPasswordBox; the tip is plain text and is just cleared.
void PageModifyPwd::clearPasswords() {
    for (QLineEdit* box : {EditPwdNew, EditPwdConfirm, EditPwdOld})
        clearPasswordBox(box);
    EditPwdTip->clear();
}

// Create with a database password shows the Skip/Ok pair and no old box. Modify with a database
// password shows the old box and ButtonPasswordOk. A record password, either way, shows the tip
// box and the single Ok. For example, prepare(false, mrpDatabase, path) sets asksOldPassword_
// true.
void PageModifyPwd::prepare(bool create, MrPasswordType kind, const QString& tip) {
    LabelCreatePassword->setVisible(create);
    LabelModifyPassword->setVisible(!create);
    EditPwdTip->setVisible(kind == mrpRecord);
    asksOldPassword_ = !create && kind == mrpDatabase;
    EditPwdOld->setVisible(asksOldPassword_);
    const bool skipOk = create && kind == mrpDatabase;
    LayoutSkipOk->setVisible(skipOk);
    ButtonPasswordOk->setVisible(!skipOk);
    labelModifyPwdTip->setText(tip);
    clearPasswords();
}

void PageModifyPwd::focusFirstBox() {
    (asksOldPassword_ ? EditPwdOld : EditPwdNew)->setFocus();
}

bool PageModifyPwd::isOpenDatabase(const QString& path) const {
    // True only when a connection is open and both paths resolve to the same absolute file name,
    // so a relative and an absolute spelling of one file match; symbolic links are not resolved.
    return dmDb.FDConnectionData().isOpen() &&
           QFileInfo(dmDb.connectionPath()).absoluteFilePath() == QFileInfo(path).absoluteFilePath();
}

bool PageModifyPwd::lockWaits(const QString& path, MrActionResult result) {
    // Returns false when no lock is pending and the window is not closing, and the caller goes on.
    // Otherwise the caller stops and shows nothing.
    if (!host_.isLockPending() && !host_.isClosing())
        return false;
    // The lock runs next and asks for the password of the database that is current then: a new file whose
    // opening it cancelled is kept, whole, and is that database, at the next start too.
    clearPasswords();
    const bool keptClosed = dmDb.LastWorkCancelled() &&
                            QFileInfo(dmDb.connectionPath()).absoluteFilePath() == QFileInfo(path).absoluteFilePath();
    // For example, a creation the lock cancelled leaves LastWorkCancelled true with the connection
    // at path. The path is then still recorded as recent, though result is not MRR_SUCCESS.
    if (result == MRR_SUCCESS || keptClosed)
        emit recentDatabaseWanted(path);
    return true;
}

void PageModifyPwd::showCreateFailed(MrActionResult result) {
    // The store could not write the new file (a full disk, a folder it may not write): the open database stays.
    if (result == MRR_UNKNOWN_ERROR)
        emit promptWanted(text_.local(QStringLiteral("The new database could not be written; the open database "
                                                     "stays open.")),
                          false);
    else
        emit actionResultWanted(result);
}

void PageModifyPwd::databaseReady(const QString& path) {
    clearPasswords();
    emit recentDatabaseWanted(path);
    // The opening shows the record list; a database made from the lock page ends the lock there.
    emit databaseOpened(path);
}

void PageModifyPwd::ButtonModifyPasswordClick() {
    // A mismatch is refused before the store is touched. Two empty boxes match and go on.
    if (EditPwdNew->text() != EditPwdConfirm->text()) {
        emit actionResultWanted(MRR_INVALID_PWD);
        return;
    }
    switch (host_.passwordType()) {
    case mrpDatabase: {
        // For a database, the path is read back from the tip label that prepare filled.
        const QString path = labelModifyPwdTip->text();
        // Only the open database is re-keyed; any other existing file is refused by the creation as existing,
        // so a file that appeared at a new database's path meanwhile is never re-keyed in its place.
        QString msg;
        const MrActionResult result =
            isOpenDatabase(path) ? dmDb.UpdateDatabasePassword(asksOldPassword_ ? EditPwdOld->text() : QString(),
                                                               EditPwdNew->text(), msg)
                                 : dmDb.CreateDatabase(path, EditPwdNew->text());
        // The lock check comes before any message, so nothing is shown over the lock page.
        if (lockWaits(path, result))
            return;
        // MRR_SHOW_ERROR comes with its own message key in msg.
        if (result == MRR_SHOW_ERROR) {
            emit promptWanted(text_.local(msg), false);
            return;
        }
        if (result != MRR_SUCCESS) {
            // isOpenDatabase is asked again after the call. A failed re-key reports the plain
            // result; a failed creation goes through showCreateFailed.
            if (isOpenDatabase(path))
                emit actionResultWanted(result);
            else
                showCreateFailed(result);
            return;
        }
        databaseReady(path);
        break;
    }
    case mrpRecord: {
        // A record's new password and tip are stored together. Success returns to the record's
        // detail page.
        const MrActionResult result = dmDb.ResetRecordPassword(EditPwdNew->text(), EditPwdTip->text());
        if (result != MRR_SUCCESS) {
            emit actionResultWanted(result);
            return;
        }
        clearPasswords();
        emit pageWanted(PageKind::Detail);
        break;
    }
    // A lock password type changes nothing here.
    case mrpLock:
        break;
    }
}

void PageModifyPwd::ButtonSkipClick() {
    const QString path = labelModifyPwdTip->text();
    // Skip creates the file with an empty password.
    const MrActionResult result = dmDb.CreateDatabase(path, QString());
    if (lockWaits(path, result))
        return;
    // Skip on a file that exists already changes nothing and says nothing.
    if (result == MRR_UNKNOWN_ERROR)
        showCreateFailed(result);
    if (result != MRR_SUCCESS)
        return;
    databaseReady(path);
}

void PageModifyPwd::toolPwdBackClick() {
    clearPasswords();
    // Back leads to the record's detail page for a record password and to the home page otherwise,
    // with the boxes already empty.
    emit pageWanted(host_.passwordType() == mrpRecord ? PageKind::Detail : PageKind::Home);
}
