// Pasting into the window's text boxes on an X display whose clipboard and selection no program owns, the state
// of a fresh session or of one whose copying program has closed: every paste (Ctrl+V, Shift+Insert, a middle
// click, the editor menu's Paste) leaves the box as it was, and the program goes on. The window is the test's
// own, on the display that scripts/test brings; the test skips itself on the offscreen platform.
#include "RecordPageFixture.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <X11/Xlib.h>

#include <functional>
#include <memory>

namespace {

// Gives the clipboard and the selection of the display to no owner; any client may.
bool disownClipboard() {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    for (const char* name : {"CLIPBOARD", "PRIMARY"})
        XSetSelectionOwner(display.get(), XInternAtom(display.get(), name, False), 0, CurrentTime);
    XSync(display.get(), False);
    for (const char* name : {"CLIPBOARD", "PRIMARY"}) {
        if (XGetSelectionOwner(display.get(), XInternAtom(display.get(), name, False)) != 0)
            return false;
    }
    return true;
}

struct PastePath {
    const char* name;
    std::function<void(QWidget*)> paste;
};

const PastePath kPastes[] = {
    {"Ctrl+V", [](QWidget* box) { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); }},
    {"Shift+Insert", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier); }},
    {"middle click",
     [](QWidget* box) {
         auto* area = qobject_cast<QAbstractScrollArea*>(box);
         QTest::mouseClick(area ? area->viewport() : box, Qt::MiddleButton, Qt::NoModifier, QPoint(8, 8));
     }},
};

class Paste : public RecordPageFixture {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X display that scripts/test provides";
        ASSERT_TRUE(disownClipboard());
        ASSERT_FALSE(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)->hasText());
        ASSERT_NO_FATAL_FAILURE(startOnRecords());
    }

    // Pastes into box by every path; what it holds stays.
    void expectEveryPasteLeaves(QWidget* box, const std::function<QString()>& text) {
        const QString before = text();
        for (const PastePath& path : kPastes) {
            box->setFocus();
            path.paste(box);
            EXPECT_EQ(text(), before) << path.name << " into " << box->objectName().toStdString();
        }
    }
};

TEST_F(Paste, IntoTheRecordEditorAndTheCommentBoxLeavesThemAsTheyWere) {
    const qint64 id = putRecord(QStringLiteral("# Kept\ntyped before the paste"));
    openFromList(id);
    page().toolEditClick();
    QPlainTextEdit* editor = page().MemoDoc;
    ASSERT_TRUE(editor->isVisible());
    expectEveryPasteLeaves(editor, [&] { return editor->toPlainText(); });
    page().MenuItemPaste->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("# Kept\ntyped before the paste"));

    form->SetActiveTab(form->pageComment());
    QPlainTextEdit* comment = form->pageComment()->MemoComment;
    comment->setPlainText(QStringLiteral("a comment"));
    expectEveryPasteLeaves(comment, [&] { return comment->toPlainText(); });

    form->SetActiveTab(form->pageDetail());
    page().toolDoneClick();
    EXPECT_EQ(stored(id, "doc").toString(), QStringLiteral("# Kept\ntyped before the paste"));
}

TEST_F(Paste, IntoTheOneLineBoxesLeavesThemAsTheyWere) {
    QLineEdit* search = form->pageHome()->ListViewRecordsSearch;
    expectEveryPasteLeaves(search, [&] { return search->text(); });

    const qint64 id = putRecord(QStringLiteral("# A link"), QString(), QStringLiteral("https://example.org"));
    openFromList(id);
    page().toolEditClick();
    for (QLineEdit* box :
         {page().EditUrl, page().EditLogin, page().EditPwd, page().EditFind, page().ComboEditTag->lineEdit()}) {
        if (box == nullptr)
            continue;
        expectEveryPasteLeaves(box, [box] { return box->text(); });
    }
}

} // namespace
