// The record page's rendered view: the HTML page built from Markdown with the chosen font size and colour
// scheme, the colours of the editor and its boxes, and the help document shown in the view.
#include "pages/record/PageDetail.h"

#include "MrEncrypt.h"
#include "MrGlobal.h"
#include "app/UiText.h"
#include "data/TdmDb.h"
#include "recordview/MdPage.h"
#include "recordview/RecordBrowser.h"
#include "recordview/TextFiles.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <tuple>

// --- Rendered view ---

void PageDetail::GetColorScheme(int index, QString& background, QString& text) {
    const ColorScheme scheme = MdPage::colorScheme(index);
    background = scheme.background;
    text = scheme.text;
}

int PageDetail::PageFontPixels(int editorFontSize) {
    return MdPage::fontPixels(editorFontSize);
}

void PageDetail::ShowMdString(const QString& markdown, bool more) {
    const int scheme = ComboBoxColor->currentIndex();
    // The page's background covers only its text: the view's own background takes the scheme's colour, so a
    // short record shows no band of another colour below it.
    QPalette palette = WebBrowserMd->palette();
    palette.setColor(QPalette::Base, QColor(QLatin1Char('#') + MdPage::colorScheme(scheme).background));
    WebBrowserMd->setPalette(palette);
    // A record is outside input: the view shows it within bounds that keep the window answering, and builds
    // what costs more than a glance beside the window.
    RecordToShow page;
    page.markdown = markdown;
    page.more = more;
    page.editorFontSize = ComboBoxFontSize->currentText().toInt();
    page.scheme = scheme;
    page.cutNotice =
        text_.local(QStringLiteral("The record is too long to show here in full; the editor holds all of it."));
    page.font = WebBrowserMd->font();
    WebBrowserMd->showRecord(page);
}

void PageDetail::RefreshPreview() {
    // A long record's start, while the rest is left in the store.
    if (editorPending_ && editorFromStore_ && dmDb.IsRecordDocPending()) {
        const TdmDb::ShownDoc shown = dmDb.ShownRecordDoc();
        ShowMdString(shown.text, !shown.whole);
        return;
    }
    ShowMdString(docText());
}

void PageDetail::ApplySchemeToEditors() {
    const ColorScheme scheme = MdPage::colorScheme(ComboBoxColor->currentIndex());
    const QColor fore(QLatin1Char('#') + scheme.text);
    for (QWidget* w : std::initializer_list<QWidget*>{MemoDoc, EditUrl, EditLogin, EditPwd}) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Text, fore);
        if (w == MemoDoc)
            palette.setColor(QPalette::Base, QColor(QLatin1Char('#') + scheme.background));
        w->setPalette(palette);
    }
}

void PageDetail::ComboBoxColorChange() {
    RefreshPreview();
    ApplySchemeToEditors();
}

void PageDetail::ComboBoxFontSizeChange() {
    QFont font = MemoDoc->font();
    font.setPointSize(ComboBoxFontSize->currentText().toInt());
    MemoDoc->setFont(font);
    RefreshPreview();
}

int PageDetail::fontScheme() const {
    return ComboBoxFontSize->currentIndex();
}

int PageDetail::colorScheme() const {
    return ComboBoxColor->currentIndex();
}

std::pair<int, int> PageDetail::validSchemes(int fontScheme, int colorScheme) {
    // A stored index out of range would leave a box empty and the page with a font size of 0.
    if (fontScheme < 0 || fontScheme >= MdPage::kFontSizes)
        fontScheme = MdPage::kDefaultFontSize;
    if (colorScheme < 0 || colorScheme >= MdPage::kSchemes)
        colorScheme = MdPage::kDefaultScheme;
    return {fontScheme, colorScheme};
}

void PageDetail::setSchemes(int fontScheme, int colorScheme) {
    std::tie(fontScheme, colorScheme) = validSchemes(fontScheme, colorScheme);
    {
        const QSignalBlocker fontQuiet(ComboBoxFontSize);
        const QSignalBlocker colorQuiet(ComboBoxColor);
        ComboBoxFontSize->setCurrentIndex(fontScheme);
        ComboBoxColor->setCurrentIndex(colorScheme);
    }
    // Applied whether or not the indexes changed: the editor takes the stored size and colours at start too.
    ComboBoxFontSizeChange();
    ApplySchemeToEditors();
}

QString PageDetail::LoadTextFile(const QString& path) {
    return TextFiles::LoadTextFile(path);
}

bool PageDetail::IsTextFile(const QString& path) {
    return TextFiles::IsTextFile(path);
}

// --- Help ---

void PageDetail::ShowHelpMode(bool help) {
    ToolBarHelp->setVisible(help);
    ToolbarDetail->setVisible(!help);
    if (!help) {
        // Out of help the page is in view mode until it shows a record otherwise, never without the view and
        // the editor both: a record opened later through its password page opens as the record list opens it.
        ShowEditor(false);
        return;
    }
    LayoutBrowser->setVisible(true);
    VertScrollBoxMr->setVisible(false);
    releaseHiddenFocus();
}

void PageDetail::ShowHelp() {
    QString text = text_.local(QStringLiteral("It could not find the help content."));
    try {
        text = LoadTextFile(GetExeFolderFile(QStringLiteral("help.md")));
    } catch (const std::exception&) {
        // A missing or unreadable help file shows the fallback text; the caller carries on.
    }
    ShowMdString(text);
    emit pageWanted(PageKind::Detail);
}

void PageDetail::showHelpFrom(QWidget* page) {
    pageBeforeHelp_ = page;
    editBeforeHelp_ = isEditMode();
    ShowHelpMode(true);
    ShowHelp();
}

bool PageDetail::isHelpShown() const {
    return ToolBarHelp->isVisibleTo(this);
}

void PageDetail::SpeedButton1Click() {
    if (host_.isFirstRun()) {
        emit firstRunHelpLeft();
        return;
    }
    // Back to where the help was asked for: the record list has nothing to show before a database is open.
    QWidget* back = pageBeforeHelp_;
    pageBeforeHelp_ = nullptr;
    ShowHelpMode(false);
    if (back == this) {
        // The record page comes back as it was left: the view shows the record again, not the help.
        RefreshPreview();
        ShowEditor(editBeforeHelp_);
    }
    if (back)
        emit helpLeft(back);
    else
        emit pageWanted(PageKind::Home);
}
