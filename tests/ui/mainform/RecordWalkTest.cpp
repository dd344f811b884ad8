// A model-based test of the main window: a seeded random walk over what a user does with the record list and
// the record page (open a record, click into the view, the edit and save buttons, type, Back, F1 and the
// help's Back, F2 or the tray's "Lock" and the unlock, Ctrl+F2, a record password right or wrong, a history
// restore and its question, find and Enter, the tag box, the star, a new record, the record password command,
// a view of the list, close and start again, an exit while another program holds the database file, a second
// copy of the program on the same database), checking after every step what must always hold:
// (1) On the record page the mode, the header's button and the editor's visibility agree, and the page shows
//     the record the user opened (or restored), or asks for that record's password with that record's hint.
// (2) No hidden control has the keyboard focus; the password box has it when the lock page comes back.
// (3) Every record's text in the database is its first text or one that the user saw in a visible editor; a
//     save leaves the text and the tags that the page showed (a tag still being typed included).
// (4) After a lock no control holds record text or a password, and the store holds no record password.
// (5) Find never edits; the password page of the record password command shows the record's own title.
// (6) An exit with the file held asks the user who chose it, or keeps the text aside for the next start, which
//     brings it back as a new record; a second copy never opens the database while the window has it open.
//
// Each run takes a new seed, printed on failure; MIRREL_WALK_SEED replays a walk and MIRREL_WALK_STEPS sets
// its length (scripts/soak runs long walks). Paste is left out: what the clipboard holds is not the walk's.
#include "MrEncrypt.h"
#include "RecordPageFixture.h"
#include "StoreBuildSettings.h"
#include "pages/record/MrTags.h"
#include "sql/SqlDatabase.h"
#include "text/CommaText.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace {

constexpr int kDefaultSteps = 3000;
// The record page's record before the store gave it an id.
constexpr qint64 kNewRecord = -1;

struct SeedText {
    const char* doc;
    const char* password;
    const char* hint;
    bool favourite;
};

// clang-format off
const SeedText kSeedRecords[] = {
    {"ÜBER Ärger\nfirst words", "", "", true},
    {"# Plain note\nsecond words", "", "", false},
    {"# Starred note\n- a\n- b", "", "", true},
    {"# Locked one\nbehind a password", "one", "the first hint", false},
    {"# Locked two\nbehind another", "two", "the second hint", true},
};
// clang-format on

enum class Action {
    Type,
    OpenRecord,
    ClickView,
    EditButton,
    SaveButton,
    Back,
    F1,
    HelpBack,
    Lock,
    CtrlF2,
    Unlock,
    RecordPassword,
    HistoryRestore,
    FindEnter,
    TagBox,
    Star,
    NewRecord,
    PasswordCommand,
    View,
    Close,
    HeldExit,
    SecondCopy,
};

struct Weighted {
    Action action;
    const char* name;
    int weight;
};

// Locking and closing cost a key derivation each at the next opening: they come less often than the rest.
// clang-format off
const Weighted kActions[] = {
    {Action::Type, "type", 90},            {Action::OpenRecord, "open", 30},        {Action::ClickView, "click view", 12},
    {Action::EditButton, "edit", 12},      {Action::SaveButton, "save", 12},        {Action::Back, "back", 24},
    {Action::F1, "F1", 9},                 {Action::HelpBack, "help back", 15},     {Action::Lock, "lock", 2},
    {Action::CtrlF2, "Ctrl+F2", 9},        {Action::Unlock, "unlock", 18},          {Action::RecordPassword, "record password", 18},
    {Action::HistoryRestore, "restore", 9}, {Action::FindEnter, "find", 12},        {Action::TagBox, "tag", 12},
    {Action::Star, "star", 9},             {Action::NewRecord, "new", 12},          {Action::PasswordCommand, "password command", 3},
    {Action::View, "view", 6},             {Action::Close, "close", 1},             {Action::HeldExit, "exit, file held", 1},
    {Action::SecondCopy, "second copy", 3},
};
// clang-format on

// A walk saves records thousands of times, each save synced to the disk: its home lies in memory where the
// system has a memory file system, so that the walk tests the window rather than the disk.
const bool kHomeInMemory = [] {
    if (qEnvironmentVariableIsEmpty("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    return true;
}();

quint64 walkSeed() {
    bool ok = false;
    const quint64 given = qEnvironmentVariable("MIRREL_WALK_SEED").toULongLong(&ok);
    return ok ? given : QRandomGenerator::system()->generate64();
}

int walkSteps() {
    bool ok = false;
    const int given = qEnvironmentVariableIntValue("MIRREL_WALK_STEPS", &ok);
    return ok && given > 0 ? given : kDefaultSteps;
}

QString widgetName(const QWidget* w) {
    return w ? w->objectName() + QStringLiteral(" (") + QString::fromLatin1(w->metaObject()->className()) +
                   QLatin1Char(')')
             : QStringLiteral("nothing");
}

bool containsTag(const QString& commaTags, const QString& tag) {
    for (const QString& t : mirrel::splitCommaText(commaTags))
        if (t.compare(tag, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

class RecordWalk : public RecordPageFixture {
  protected:
    void SetUp() override {
        seed_ = walkSeed();
        steps_ = walkSteps();
        rng_.seed(seed_);
        RecordProperty("seed", QString::number(seed_).toStdString());
        // Every record gets a time of its own, the same in every replay: the list's order follows it.
        db.setClock([this] { return 1700000000 + ++clockTicks_; });
    }

    void TearDown() override {
        delete dialogWatch_;
        RecordPageFixture::TearDown();
    }

    // --- The walk ---

    void walk() {
        startOnRecords();
        seedRecords();
        watchDialogs();
        for (step_ = 1; step_ <= steps_ && !failed_; ++step_) {
            const Action action = pickAction();
            log(actionName(action));
            const QString note = run(action);
            if (!note.isEmpty())
                log_.back() += QLatin1Char(' ') + note;
            if (!failed_)
                checkInvariants();
        }
    }

    Action pickAction() {
        std::vector<Weighted> possible;
        int total = 0;
        for (const Weighted& w : kActions) {
            if (!available(w.action))
                continue;
            possible.push_back(w);
            total += w.weight;
        }
        int pick = int(rng_.bounded(total));
        for (const Weighted& w : possible) {
            if (pick < w.weight)
                return w.action;
            pick -= w.weight;
        }
        return Action::Type;
    }

    bool available(Action action) {
        const bool visible = form->isVisible();
        QWidget* page = form->TabMain->currentWidget();
        const bool record = visible && page == &this->page() && !this->page().isHelpShown();
        const bool overlay = this->page().PanelHistory->isVisibleTo(&this->page());
        switch (action) {
        case Action::Type:
            return visible && QGuiApplication::focusWindow() && takesText(keyboardAt());
        case Action::OpenRecord:
        case Action::NewRecord:
        case Action::View:
            return visible && page == form->pageHome() && !form->isLocked();
        case Action::ClickView:
        case Action::EditButton:
            return record && !overlay && this->page().toolEdit->isVisible();
        case Action::SaveButton:
            return record && !overlay && this->page().toolDone->isVisible();
        case Action::Back:
            return record || (visible && page == form->pageInputPwd() && form->PasswordType() == mrpRecord) ||
                   (visible && page == form->pageModifyPwd() && form->PasswordType() == mrpRecord);
        case Action::F1:
            return visible && !form->isLocked();
        case Action::HelpBack:
            return visible && page == &this->page() && this->page().isHelpShown();
        case Action::Lock:
            return visible && !form->isLocked();
        case Action::CtrlF2:
            return !visible;
        case Action::Unlock:
            return visible && form->isLocked() && page == form->pageInputPwd();
        case Action::RecordPassword:
            return visible && page == form->pageInputPwd() && form->PasswordType() == mrpRecord;
        case Action::HistoryRestore:
        case Action::Star:
        case Action::PasswordCommand:
            return record && !overlay;
        case Action::FindEnter:
            return record && !overlay && this->page().isEditMode();
        case Action::TagBox:
            return record && !overlay && this->page().RecordTagsPanel().count() < 5;
        case Action::Close:
        case Action::HeldExit:
            return visible;
        case Action::SecondCopy:
            return true;
        }
        return false;
    }

    static QString actionName(Action action) {
        for (const Weighted& w : kActions)
            if (w.action == action)
                return QString::fromLatin1(w.name);
        return QString();
    }

    // Runs one action; what it chose (the record, the keys, the way) for the log.
    QString run(Action action) {
        QString note;
        switch (action) {
        case Action::Type:
            note = typeSomething();
            break;
        case Action::OpenRecord:
            note = openSomeRecord();
            break;
        case Action::ClickView: {
            QWidget* view = page().WebBrowserMd->viewport();
            QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
            desktop.input.releaseLeftButton();
            QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(20, 20));
            break;
        }
        case Action::EditButton:
            page().toolEdit->click();
            break;
        case Action::SaveButton:
            expectSaveBy([this] { page().toolDone->click(); }, page().MemoDoc->toPlainText().isEmpty());
            break;
        case Action::Back:
            back();
            break;
        case Action::F1:
            expectSaveBy([] { key(Qt::Key_F1); }, page().MemoDoc->toPlainText().isEmpty());
            break;
        case Action::HelpBack:
            page().SpeedButton1->click();
            break;
        case Action::Lock:
            note = lock();
            break;
        case Action::CtrlF2:
            desktop.input.release(GlobalKey::F2, true);
            // What the window system does for a window shown and raised, which the offscreen platform leaves out.
            QApplication::setActiveWindow(form.get());
            if (form->TabMain->currentWidget() == form->pageInputPwd() && !form->isDrawerShown())
                expect(
                    QTest::qWaitFor([this] { return keyboardAt() == form->pageInputPwd()->EditInputPassword; }, 5000),
                    QStringLiteral("the password page came back without the keyboard, which is at ") +
                        widgetName(keyboardAt()));
            break;
        case Action::Unlock:
            note = unlock();
            break;
        case Action::RecordPassword:
            note = recordPassword();
            break;
        case Action::HistoryRestore:
            note = restore();
            break;
        case Action::FindEnter:
            note = findAndEnter();
            break;
        case Action::TagBox:
            note = tagBox();
            break;
        case Action::Star:
            page().toolFavorite->click();
            break;
        case Action::NewRecord:
            form->pageHome()->toolAdd->click();
            shown_ = kNewRecord;
            newTexts_ = {QString()};
            break;
        case Action::PasswordCommand:
            passwordCommand();
            break;
        case Action::View: {
            const int view = rng_.bounded(2) ? 4 : 0;
            note = QString::number(view);
            form->pageHome()->ComboBoxView->setCurrentIndex(view);
            break;
        }
        case Action::Close:
            closeAndStart();
            break;
        case Action::HeldExit:
            note = heldExit();
            break;
        case Action::SecondCopy:
            note = secondCopy();
            break;
        }
        return note;
    }

    // --- The user's actions ---

    // Where keys go: the focused window's focus object (its last focused control, or the window itself).
    static QWidget* keyboardAt() { return qobject_cast<QWidget*>(QGuiApplication::focusObject()); }

    // Text is typed where text goes, or where the keyboard is nowhere; keys on a button or a list are no typing.
    bool takesText(QWidget* at) const {
        return !at || at == form.get() || qobject_cast<QLineEdit*>(at) || qobject_cast<QPlainTextEdit*>(at) ||
               qobject_cast<QTextEdit*>(at) ||
               (qobject_cast<QComboBox*>(at) && static_cast<QComboBox*>(at)->isEditable());
    }

    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
    }

    static void text(const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(static_cast<QWidget*>(nullptr), char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, static_cast<QWidget*>(nullptr), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }

    bool onRecordPage() const {
        return form->isVisible() && form->TabMain->currentWidget() == &page() && !page().isHelpShown();
    }

    // One key at a time, to wherever the keyboard is; what a visible editor shows afterwards is text the user
    // has seen.
    QString typeSomething() {
        static const QStringList kWords = {QStringLiteral("ab"), QStringLiteral("Ü"),  QStringLiteral("ärger "),
                                           QStringLiteral("x"),  QStringLiteral("# "), QStringLiteral("two")};
        QString note;
        const int keys = 1 + int(rng_.bounded(4));
        for (int i = 0; i < keys && form->isVisible() && QGuiApplication::focusWindow(); ++i) {
            QWidget* at = keyboardAt();
            if (!takesText(at))
                break;
            const bool seen = at == page().MemoDoc && at->isVisible();
            note += QLatin1Char('[') + (at ? at->objectName() : QStringLiteral("nothing")) + QLatin1Char(']');
            switch (rng_.bounded(9)) {
            case 0:
                key(Qt::Key_Backspace);
                note += QStringLiteral("BackSpace");
                break;
            case 1:
                if (at == form->pageInputPwd()->EditInputPassword && form->PasswordType() == mrpRecord)
                    hintMayShow_ = true;
                key(Qt::Key_Return);
                note += QStringLiteral("Return");
                break;
            case 2:
                key(Qt::Key_A, Qt::ControlModifier);
                note += QStringLiteral("Ctrl+A");
                break;
            case 3:
                key(rng_.bounded(2) ? Qt::Key_Home : Qt::Key_End);
                note += QStringLiteral("Home/End");
                break;
            case 4:
                key(Qt::Key_Escape);
                note += QStringLiteral("Esc");
                break;
            default: {
                const QString word = kWords[int(rng_.bounded(kWords.size()))];
                text(word);
                note += word;
                break;
            }
            }
            if (seen)
                sawText(page().MemoDoc->toPlainText());
        }
        return note;
    }

    QString openSomeRecord() {
        // Chosen by id, whatever the order the view shows.
        mirrel::MemTable& list = db.FDQueryHeaders();
        std::vector<qint64> ids;
        for (int row = 1; row <= list.recordCount(); ++row) {
            list.setRecNo(row);
            ids.push_back(list.integer(u"id"));
        }
        if (ids.empty())
            return QStringLiteral("(empty list)");
        std::sort(ids.begin(), ids.end());
        shown_ = ids[rng_.bounded(quint32(ids.size()))];
        hintMayShow_ = false;
        list.locate(u"id", shown_);
        page().SetDocEditable(false);
        page().ShowEditor(false);
        page().ResetFind();
        page().OpenRecord(QString(), true);
        if (form->TabMain->currentWidget() == form->pageInputPwd())
            expect(keyboardAt() == form->pageInputPwd()->EditInputPassword,
                   QStringLiteral("the record's password page came without the keyboard"));
        return QString::number(shown_);
    }

    void back() {
        QWidget* current = form->TabMain->currentWidget();
        if (current == form->pageInputPwd()) {
            form->pageInputPwd()->toolInputPwdBack->click();
        } else if (current == form->pageModifyPwd()) {
            form->pageModifyPwd()->toolPwdBack->click();
        } else {
            const bool overlay = page().PanelHistory->isVisibleTo(&page());
            expectSaveBy([this] { page().toolBack->click(); }, overlay || page().MemoDoc->toPlainText().isEmpty());
        }
    }

    QString lock() {
        const bool tray = rng_.bounded(2);
        expectSaveBy(
            [this, tray] {
                if (tray)
                    form->MenuItemLockDb->trigger();
                else
                    desktop.input.release(GlobalKey::F2);
            },
            !onRecordPage() || page().MemoDoc->toPlainText().isEmpty());
        checkLockedWindowHoldsNothing();
        return tray ? QStringLiteral("tray") : QStringLiteral("F2");
    }

    QString unlock() {
        // The password box emptied by hand: the default database has no password.
        QLineEdit* box = form->pageInputPwd()->EditInputPassword;
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClick(box, Qt::Key_Return);
        if (form->isLocked())
            return QStringLiteral("(still locked)");
        shown_ = 0;
        return QString();
    }

    QString recordPassword() {
        const bool right = rng_.bounded(3) != 0;
        hintMayShow_ = hintMayShow_ || !right;
        QLineEdit* box = form->pageInputPwd()->EditInputPassword;
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, right ? passwords_.value(shown_) : QStringLiteral("wrong"));
        QTest::keyClick(box, Qt::Key_Return);
        return right ? QStringLiteral("right") : QStringLiteral("wrong");
    }

    QString restore() {
        page().ActionRecordHistoryExecute();
        QListWidget* list = page().ListBoxRecordHistory;
        if (!page().PanelHistory->isVisibleTo(&page()) || list->count() == 0)
            return QStringLiteral("(no history)");
        const int row = int(rng_.bounded(list->count()));
        hintMayShow_ = false;
        // Typed text that a restore would throw away is asked about first.
        static const char* const kAnswers[] = {"ButtonRestoreSave", "ButtonRestoreDiscard", "ButtonRestoreCancel"};
        const char* answer = kAnswers[rng_.bounded(3)];
        const QString typed = page().MemoDoc->toPlainText();
        bool asked = false;
        expectBox(QStringLiteral("RestoreOverChanges"), [&] {
            asked = true;
            clickInBox(answer);
        });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        expectBox(QString(), nullptr);
        if (!asked)
            return QString::number(row);
        reactivate();
        const QString said = QString::fromLatin1(answer).mid(13);
        if (said == QLatin1String("Cancel")) {
            expect(page().PanelHistory->isVisibleTo(&page()) && page().MemoDoc->toPlainText() == typed,
                   QStringLiteral("a cancelled restore changed the page"));
        } else if (said == QLatin1String("Save") && !typed.isEmpty()) {
            const qint64 kept = db.FDConnectionData()
                                    .scalar(QStringLiteral("SELECT count(*) FROM record_backups WHERE rid=:id"),
                                            {{QStringLiteral(":id"), shown_}})
                                    .toLongLong();
            expect(kept > 0, QStringLiteral("the text saved before the restore is not among the versions"));
        }
        return QString::number(row) + QLatin1Char(' ') + said;
    }

    QString findAndEnter() {
        const QString before = page().MemoDoc->toPlainText();
        if (!page().LayoutFindPro->isVisibleTo(&page()))
            page().ActionRecordFindExecute();
        page().EditFind->setFocus(Qt::MouseFocusReason);
        page().EditFind->selectAll();
        static const QStringList kFinds = {QStringLiteral("a"), QStringLiteral("words"), QStringLiteral("Ü"),
                                           QStringLiteral("zz")};
        const QString find = kFinds[int(rng_.bounded(kFinds.size()))];
        text(find);
        const int enters = 1 + int(rng_.bounded(3));
        for (int i = 0; i < enters; ++i)
            key(Qt::Key_Return);
        expect(page().MemoDoc->toPlainText() == before, QStringLiteral("Enter in the find box changed the text"));
        return find + QStringLiteral(" x") + QString::number(enters);
    }

    QString tagBox() {
        page().ButtonAddTag->click();
        QLineEdit* input = page().ComboEditTag->lineEdit();
        input->setFocus(Qt::MouseFocusReason);
        static const QStringList kTags = {QStringLiteral("work"), QStringLiteral("Home"), QStringLiteral("ideen"),
                                          QStringLiteral("x")};
        const QString tag = kTags[int(rng_.bounded(kTags.size()))];
        QTest::keyClicks(input, tag);
        switch (rng_.bounded(3)) {
        case 0:
            QTest::keyClick(input, Qt::Key_Return);
            return tag + QStringLiteral(" Return");
        case 1:
            QTest::keyClick(input, Qt::Key_Escape);
            return tag + QStringLiteral(" Esc");
        default:
            return tag + QStringLiteral(" left typed");
        }
    }

    void passwordCommand() {
        const QString title = MrEncrypt::GetTitleFromDoc(page().MemoDoc->toPlainText());
        page().MenuItemPassword->trigger();
        expect(form->TabMain->currentWidget() == form->pageModifyPwd(),
               QStringLiteral("the record password command showed no password page"));
        expect(form->pageModifyPwd()->labelModifyPwdTip->text() == title,
               QStringLiteral("the record password page shows the title \"%1\", not the record's \"%2\"")
                   .arg(form->pageModifyPwd()->labelModifyPwdTip->text(), title));
    }

    void closeAndStart() {
        expectSaveBy(
            [this] {
                form->FormSaveState();
                form->FormDestroy();
                form.reset();
                start();
            },
            !onRecordPage() || page().MemoDoc->toPlainText().isEmpty());
        shown_ = 0;
    }

    // An exit while another program holds the database file, as a reader's open transaction holds it. A
    // window that has written since it opened the file holds it alone, and nobody else can read it then:
    // that exit is a plain one.
    QString heldExit() {
        std::optional<mirrel::SqlDatabase> reader(std::in_place);
        try {
            reader->open(GetDefaultDatabasePath(), mirrel::SqlDatabase::OpenMode::ReadWrite,
                         QByteArray(mirrel::buildsettings::kDefaultDatabasePassword));
            reader->begin();
            reader->scalar(QStringLiteral("SELECT count(*) FROM records"));
        } catch (const std::exception&) {
            closeAndStart();
            return QStringLiteral("(not held: the window has written)");
        }
        const auto release = [&reader] {
            if (reader) {
                reader->rollback();
                reader.reset();
            }
        };
        // What the record page shows may come back as a new record at the next start.
        if (onRecordPage() && !page().MemoDoc->toPlainText().isEmpty())
            keptTexts_.insert(page().MemoDoc->toPlainText());
        QString note;
        if (rng_.bounded(2)) {
            static const char* const kAnswers[] = {"ButtonExitRetry", "ButtonExitDiscard", "ButtonExitStay"};
            const char* answer = kAnswers[rng_.bounded(3)];
            note = QStringLiteral("tray Exit");
            expectBox(QStringLiteral("ExitSaveFailed"), [&, answer] {
                expect(form->isVisible(), QStringLiteral("the window left the screen while its exit asks"));
                note += QLatin1Char(' ') + QString::fromLatin1(answer).mid(10);
                if (QLatin1String(answer) == QLatin1String("ButtonExitRetry"))
                    release();
                clickInBox(answer);
            });
            form->MenuItemExit->trigger();
            expectBox(QString(), nullptr);
            if (!form->isClosing()) {
                release();
                reactivate();
                return note;
            }
        } else {
            note = QStringLiteral("terminated");
            form->setExitSaveWait(0);
            form->close();
        }
        form->FormSaveState();
        expect(form->exitStatus() == 0, QStringLiteral("the exit with the file held ended with status 1"));
        release();
        form->FormDestroy();
        form.reset();
        const bool kept = QFileInfo::exists(TdmDb::UnsavedRecordsPath(GetDefaultDatabasePath()));
        expectBox(QStringLiteral("UnsavedRecordsOffer"), [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        start();
        if (kept)
            expect(QTest::qWaitFor(
                       [] { return !QFileInfo::exists(TdmDb::UnsavedRecordsPath(GetDefaultDatabasePath())); }, 5000),
                   QStringLiteral("the text kept aside was not brought back"));
        expectBox(QString(), nullptr);
        reactivate();
        shown_ = 0;
        return note + (kept ? QStringLiteral(", kept aside") : QString());
    }

    // Another copy of the program tries the database: refused while the window has it open.
    QString secondCopy() {
        const bool open = db.FDConnectionData().isOpen();
        TdmDb other;
        const MrActionResult result = other.OpenDatabase(GetDefaultDatabasePath(), QString());
        expect(open ? result == MRR_DB_LOCKED && other.LastOpenFoundFileHeld() : result == MRR_SUCCESS,
               QStringLiteral("a second copy opening the database while the window %1 it got %2")
                   .arg(open ? QStringLiteral("has") : QStringLiteral("has closed"))
                   .arg(int(result)));
        return open ? QStringLiteral("refused") : QStringLiteral("opened");
    }

    // --- What a save must leave ---

    // Runs action, which leaves the record page saving the record it shows unless nothing is to be saved;
    // the database must then hold what the page showed, its tags and a tag still being typed included.
    void expectSaveBy(const std::function<void()>& action, bool nothingToSave) {
        if (nothingToSave || !onRecordPage()) {
            action();
            return;
        }
        Expected e;
        e.id = shown_;
        e.doc = page().MemoDoc->toPlainText();
        e.tags = db.ClientDataSetRecord().text(u"tags");
        const QString typed = page().ComboEditTag->currentText().trimmed();
        // A tag that would make the record's tags too long is refused as the tag box's Enter refuses it.
        if (page().ComboEditTag->isVisibleTo(&page()) &&
            mirrel::joinCommaText(mirrel::splitCommaText(e.tags) << typed).size() <= TdmDb::kTagsLimit)
            e.typedTag = typed;
        action();
        expectedSave_ = e;
    }

    // --- The model and the invariants ---

    struct Expected {
        qint64 id = 0;
        QString doc;
        QString tags;
        QString typedTag;
    };

    struct Stored {
        QString doc;
        QString tags;
        QString title;
        QString hint;
    };

    void seedRecords() {
        for (const SeedText& r : kSeedRecords) {
            db.AddRecord();
            db.ClientDataSetRecord().setValue(u"doc", QString::fromUtf8(r.doc));
            db.ClientDataSetRecord().setValue(u"favorited", r.favourite);
            if (*r.password)
                db.ResetRecordPassword(QString::fromUtf8(r.password), QString::fromUtf8(r.hint));
            db.SaveRecord(false);
            const qint64 id = db.ClientDataSetRecord().integer(u"id");
            seen_[id] = {QString::fromUtf8(r.doc)};
            passwords_[id] = QString::fromUtf8(r.password);
        }
        db.DropRecordBuffer();
        db.RefreshHeaders();
        db.LoadTagsList();
    }

    void sawText(const QString& text) {
        if (shown_ == kNewRecord)
            newTexts_.insert(text);
        else if (shown_ > 0)
            seen_[shown_].insert(text);
    }

    std::map<qint64, Stored> storedRecords() {
        std::map<qint64, Stored> rows;
        mirrel::SqlStatement q = db.FDConnectionData().prepare(
            QStringLiteral("SELECT id, doc, tags, password_checksum, title, password_tip FROM records"));
        while (q.step()) {
            const qint64 id = q.int64(0);
            QString doc = q.text(1);
            if (!q.text(3).isEmpty())
                doc = MrEncrypt::EncodeRecordContent(doc, passwords_.value(id), false, true);
            rows[id] = Stored{doc, q.text(2), q.text(4), q.text(5)};
        }
        return rows;
    }

    void checkInvariants() {
        checkStore();
        checkPage();
        checkFocus();
    }

    void checkStore() {
        if (!db.FDConnectionData().isOpen())
            return;
        const std::map<qint64, Stored> rows = storedRecords();
        for (const auto& [id, row] : rows) {
            auto known = seen_.find(id);
            if (known == seen_.end()) {
                // A new record: what it holds was typed into the new record's visible editor.
                expect(newTexts_.count(row.doc) > 0 || keptTexts_.count(row.doc) > 0,
                       QStringLiteral("new record %1 holds a text never shown: \"%2\"").arg(id).arg(row.doc));
                seen_[id] = newTexts_;
                seen_[id].insert(row.doc);
                passwords_[id] = QString();
                if (shown_ == kNewRecord)
                    shown_ = id;
                if (expectedSave_ && expectedSave_->id == kNewRecord)
                    expectedSave_->id = id;
                continue;
            }
            expect(known->second.count(row.doc) > 0,
                   QStringLiteral("record %1 holds a text never shown: \"%2\"").arg(id).arg(row.doc));
        }
        for (const auto& [id, texts] : seen_)
            expect(rows.count(id) > 0, QStringLiteral("record %1 is gone").arg(id));
        if (expectedSave_) {
            const Expected e = *expectedSave_;
            expectedSave_.reset();
            const auto row = rows.find(e.id);
            if (row == rows.end()) {
                expect(false, QStringLiteral("the record shown (%1) was not saved").arg(e.id));
                return;
            }
            expect(row->second.doc == e.doc, QStringLiteral("record %1 was saved as \"%2\", the page showed \"%3\"")
                                                 .arg(e.id)
                                                 .arg(row->second.doc, e.doc));
            for (const QString& tag : mirrel::splitCommaText(e.tags))
                expect(containsTag(row->second.tags, tag),
                       QStringLiteral("record %1 lost its tag %2: %3").arg(e.id).arg(tag, row->second.tags));
            if (!e.typedTag.isEmpty())
                expect(
                    containsTag(row->second.tags, e.typedTag),
                    QStringLiteral("record %1 lost the typed tag %2: %3").arg(e.id).arg(e.typedTag, row->second.tags));
        }
    }

    void checkPage() {
        if (!form->isVisible())
            return;
        QWidget* current = form->TabMain->currentWidget();
        if (current == &page() && !page().isHelpShown()) {
            const bool edit = page().VertScrollBoxMr->isVisibleTo(&page());
            expect(page().LayoutBrowser->isVisibleTo(&page()) == !edit &&
                       page().toolEdit->isVisibleTo(&page()) == !edit && page().toolDone->isVisibleTo(&page()) == edit,
                   QStringLiteral("the record page's mode, view and buttons disagree (edit %1, view %2, ✎ %3, ✓ %4)")
                       .arg(edit)
                       .arg(page().LayoutBrowser->isVisibleTo(&page()))
                       .arg(page().toolEdit->isVisibleTo(&page()))
                       .arg(page().toolDone->isVisibleTo(&page())));
            const qint64 buffered = db.ClientDataSetRecord().integer(u"id");
            if (shown_ > 0)
                expect(buffered == shown_,
                       QStringLiteral("the record page holds record %1, the user opened %2").arg(buffered).arg(shown_));
            else if (shown_ == kNewRecord)
                expect(buffered == 0, QStringLiteral("the new record's page holds record %1").arg(buffered));
        }
        if (current == form->pageInputPwd() && form->PasswordType() == mrpRecord && shown_ > 0 &&
            db.FDConnectionData().isOpen()) {
            const Stored row = storedRecords()[shown_];
            PageInputPwd& pwd = *form->pageInputPwd();
            expect(pwd.LabelInputPasswordTip->text() == row.title,
                   QStringLiteral("the password page of record %1 names \"%2\"")
                       .arg(shown_)
                       .arg(pwd.LabelInputPasswordTip->text()));
            if (pwd.LayoutRecordPwdTip->isVisibleTo(&pwd))
                expect(hintMayShow_ && pwd.LabelRecordPwdTip->text() == row.hint,
                       QStringLiteral("the password page of record %1 shows the hint \"%2\"%3")
                           .arg(shown_)
                           .arg(pwd.LabelRecordPwdTip->text(),
                                hintMayShow_ ? QString() : QStringLiteral(" before any wrong password")));
        }
    }

    void checkFocus() {
        if (!form->isVisible())
            return;
        QWidget* at = keyboardAt();
        expect(!at || at->isVisible(), QStringLiteral("the hidden %1 has the keyboard").arg(widgetName(at)));
    }

    void checkLockedWindowHoldsNothing() {
        if (!form->isLocked())
            return;
        expect(!db.holdsRecordPassword(), QStringLiteral("the store holds a record password after the lock"));
        expect(db.ClientDataSetRecord().isEmpty(), QStringLiteral("the edit buffer holds a record after the lock"));
        for (QPlainTextEdit* e : form->findChildren<QPlainTextEdit*>())
            expect(e->toPlainText().isEmpty(), QStringLiteral("%1 holds text after the lock").arg(widgetName(e)));
        for (QTextEdit* e : form->findChildren<QTextEdit*>())
            expect(e->toPlainText().isEmpty(), QStringLiteral("%1 holds text after the lock").arg(widgetName(e)));
        for (QLineEdit* e : {page().EditLogin, page().EditPwd, page().EditUrl, page().EditFind,
                             page().ComboEditTag->lineEdit(), form->pageInputPwd()->EditInputPassword,
                             form->pageSync()->EditSyncPassword, form->pageModifyPwd()->EditPwdNew,
                             form->pageModifyPwd()->EditPwdConfirm, form->pageModifyPwd()->EditPwdTip})
            expect(e->text().isEmpty(), QStringLiteral("%1 holds text after the lock").arg(widgetName(e)));
        expect(page().ListBoxRecordHistory->count() == 0 && page().RecordTagsPanel().count() == 0 &&
                   page().ComboEditTag->count() == 0,
               QStringLiteral("the history, the tag strip or the tag choices outlive the lock"));
        expect(form->pageInputPwd()->LabelRecordPwdTip->text().isEmpty(),
               QStringLiteral("a record's password hint outlives the lock"));
    }

    // --- Failures, the log and the dialogs ---

    void expect(bool holds, const QString& what) {
        if (holds || failed_)
            return;
        failed_ = true;
        QString trail;
        for (const QString& line : log_)
            trail += QStringLiteral("\n  ") + line;
        ADD_FAILURE() << "step " << step_ << ": " << what.toStdString() << "\nreplay with MIRREL_WALK_SEED=" << seed_
                      << " MIRREL_WALK_STEPS=" << steps_ << "; the last steps:" << trail.toStdString();
    }

    void log(const QString& line) {
        log_.push_back(QString::number(step_) + QStringLiteral(": ") + line);
        if (log_.size() > 40)
            log_.pop_front();
    }

    // An error box is a failure of its own; it is closed so that the walk can end. The box a step expects is
    // answered instead.
    void watchDialogs() {
        dialogWatch_ = new QTimer;
        QObject::connect(dialogWatch_, &QTimer::timeout, dialogWatch_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!expectedBox_.isEmpty() && box->objectName() == expectedBox_ && boxAnswer_) {
                const std::function<void()> answer = std::exchange(boxAnswer_, nullptr);
                answer();
                return;
            }
            expect(false, QStringLiteral("an error box: ") + box->text());
            box->done(QMessageBox::Ok);
        });
        dialogWatch_->start(10);
    }

    // The box named name may open now; answer answers it once.
    void expectBox(const QString& name, std::function<void()> answer) {
        expectedBox_ = name;
        boxAnswer_ = std::move(answer);
    }

    // What the window system does for the window that a closed box leaves, which the offscreen platform leaves
    // out: the window is active again and has the keyboard.
    void reactivate() {
        QApplication::setActiveWindow(form.get());
        form->windowHandle()->requestActivate();
        expect(QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == form->windowHandle(); }, 5000),
               QStringLiteral("the window did not become active again after a box"));
    }

    static void clickInBox(const char* button) {
        if (QWidget* box = QApplication::activeModalWidget())
            if (auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button)))
                b->click();
    }

    quint64 seed_ = 0;
    qint64 clockTicks_ = 0;
    int steps_ = 0;
    int step_ = 0;
    bool failed_ = false;
    QRandomGenerator rng_;
    std::deque<QString> log_;
    QTimer* dialogWatch_ = nullptr;
    QString expectedBox_;
    std::function<void()> boxAnswer_;
    // Texts an exit kept aside, which the next start brings back as new records.
    std::set<QString> keptTexts_;

    // The texts each record may hold: its first one and every one a visible editor showed.
    std::map<qint64, std::set<QString>> seen_;
    QMap<qint64, QString> passwords_;
    // The same for the new record being typed.
    std::set<QString> newTexts_;
    // The record the user opened, restored or started: 0 for none.
    qint64 shown_ = 0;
    // Whether a wrong password was given since the record's password page was shown.
    bool hintMayShow_ = false;
    std::optional<Expected> expectedSave_;
};

} // namespace

TEST_F(RecordWalk, EveryStepKeepsThePageTheFocusAndTheStoreConsistent) {
    walk();
}
