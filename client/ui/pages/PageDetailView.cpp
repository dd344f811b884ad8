// The record page as far as the window's life cycle needs it (saving the record being edited, the edit and
// view modes, finishing a tag being typed) and the rendered view: the HTML page built from Markdown with the
// chosen font size and colour scheme, and the help document shown in it.
#include "pages/PageDetail.h"

#include "MrEncrypt.h"
#include "MrGlobal.h"
#include "MrTags.h"
#include "ShellOpen.h"
#include "TFormMain.h"
#include "TdmDb.h"
#include "UiMath.h"
#include "pages/PageHome.h"

#include "CommaText.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QToolButton>

#include <stdexcept>

void PageDetail::SaveCurrentRecord(bool keepEditing) {
    dmDb.SaveRecord(keepEditing);
}

void PageDetail::toolDoneClick() {
    CommitTagEdit();
    if (MemoDoc->toPlainText().isEmpty())
        return;
    SaveCurrentRecord(true);
    RefreshPreview();
    ShowEditor(false);
}

void PageDetail::toolEditClick() {
    CommitTagEdit();
    ShowEditor(true);
    QTextCursor start = MemoDoc->textCursor();
    start.movePosition(QTextCursor::Start);
    MemoDoc->setTextCursor(start);
    MemoDoc->setFocus();
}

void PageDetail::ShowEditor(bool edit) {
    LayoutBrowser->setVisible(!edit);
    toolEdit->setVisible(!edit);
    VertScrollBoxMr->setVisible(edit);
    toolDone->setVisible(edit);
    LayoutFind->setEnabled(edit);
}

// --- Tags ---

void PageDetail::CommitTagEdit() {
    if (ComboEditTag->isVisible())
        ComboEditTagExit();
}

void PageDetail::ShowTagEditor(bool show) {
    ComboEditTag->setVisible(show);
    ButtonAddTag->setVisible(!show);
    ComboEditTag->setEditText(QString());
    LayoutTag->setFixedWidth(show ? 96 : 48);
}

void PageDetail::ComboEditTagExit() {
    dmDb.AddRecordTag(ComboEditTag->currentText());
    ShowTagEditor(false);
    RefreshRecordTag();
}

void PageDetail::RefreshRecordTag() {
    _RecordTagsPanel->SetTags(dmDb.ClientDataSetRecord().text(u"tags"));
    ComboEditTag->clear();
    ComboEditTag->addItems(mirrel::splitCommaText(dmDb.GetRecordAvailableTags()));
    ComboEditTag->setEditText(QString());
}

// --- Rendered view ---

void PageDetail::GetColorScheme(int index, QString& background, QString& text) {
    // clang-format off
    static const char* const schemes[][2] = {
        {"1F272D", "8BB9B3"}, // Black
        {"CDE0E7", "194E82"}, // Blue
        {"393D49", "B2A7A2"}, // Gray
        {"CCE3E5", "34621E"}, // Green
        {"FFF4F8", "C64D74"}, // Pink
        {"FFFFFF", "333333"}, // White
        {"F0E4CE", "3B270C"}, // Yellow
    };
    // clang-format on
    const int i = index >= 1 && index <= 6 ? index : 0;
    background = QString::fromLatin1(schemes[i][0]);
    text = QString::fromLatin1(schemes[i][1]);
}

int PageDetail::PageFontPixels(int editorFontSize) {
    // The steps are those the page has always been computed with; the single-precision step decides some
    // roundings.
    const double ratio = (editorFontSize * 16) / 14.0;
    const auto single = float(ratio);
    return int(RoundHalfEven(double(single) * 1.3));
}

void PageDetail::ShowMdString(const QString& markdown) {
    QString background;
    QString text;
    GetColorScheme(ComboBoxColor->currentIndex(), background, text);
    const int pixels = PageFontPixels(ComboBoxFontSize->currentText().toInt());
    // The rendered text is joined in, never formatted: a "%" in a record stays a "%".
    const QString page = QStringLiteral("<head><style type=\"text/css\">body {font-family: \"Microsoft Yahei\",Arial;"
                                        "font-size: ") +
                         QString::number(pixels) + QStringLiteral("px;color: #") + text +
                         QStringLiteral(";background-color: #") + background +
                         QStringLiteral(";line-height:150%} </style></head><body>") +
                         MrEncrypt::GetHTMLFromMarkdownString(markdown) + QStringLiteral("</body>");
    QPalette palette = WebBrowserMd->palette();
    palette.setColor(QPalette::Base, QColor(QLatin1Char('#') + background));
    WebBrowserMd->setPalette(palette);
    WebBrowserMd->setHtml(page);
}

void PageDetail::RefreshPreview() {
    ShowMdString(MemoDoc->toPlainText());
}

void PageDetail::ComboBoxColorChange() {
    RefreshPreview();
    QString background;
    QString text;
    GetColorScheme(ComboBoxColor->currentIndex(), background, text);
    const QColor fore(QLatin1Char('#') + text);
    for (QWidget* w : std::initializer_list<QWidget*>{MemoDoc, EditUrl, EditLogin, EditPwd}) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Text, fore);
        if (w == MemoDoc)
            palette.setColor(QPalette::Base, QColor(QLatin1Char('#') + background));
        w->setPalette(palette);
    }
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

void PageDetail::setSchemes(int fontScheme, int colorScheme) {
    // A change of either box runs its handler, which applies it.
    ComboBoxFontSize->setCurrentIndex(fontScheme);
    ComboBoxColor->setCurrentIndex(colorScheme);
}

QString PageDetail::LoadTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file %1").arg(path).toStdString());
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// --- Help ---

void PageDetail::ShowHelpMode(bool help) {
    ToolBarHelp->setVisible(help);
    LayoutBrowser->setVisible(help);
    ToolbarDetail->setVisible(!help);
    VertScrollBoxMr->setVisible(false);
}

void PageDetail::ShowHelp() {
    QString text = QStringLiteral("It could not find the help content.");
    try {
        text = LoadTextFile(GetExeFolderFile(QStringLiteral("help.md")));
    } catch (const std::exception&) {
        // A missing or unreadable help file shows the fallback text; the caller carries on.
    }
    ShowMdString(text);
    form_.SetActiveTab(this);
}

void PageDetail::showHelpFrom(QWidget* page) {
    pageBeforeHelp_ = page;
    ShowHelpMode(true);
    ShowHelp();
}

bool PageDetail::isHelpShown() const {
    return ToolBarHelp->isVisible();
}

void PageDetail::SpeedButton1Click() {
    if (form_.isFirstRun()) {
        form_.leaveFirstRunHelp();
        return;
    }
    // Back to where the help was asked for: the record list has nothing to show before a database is open.
    QWidget* back = form_.pageHome();
    if (pageBeforeHelp_ && pageBeforeHelp_ != this)
        back = pageBeforeHelp_;
    pageBeforeHelp_ = nullptr;
    form_.SetActiveTab(back);
    ShowHelpMode(false);
}

// --- Opening and starting records ---

void PageDetail::OpenRecord(const QString& password, bool askAgain) {
    Q_UNUSED(password);
    Q_UNUSED(askAgain);
}

void PageDetail::SetDocEditable(bool editable) {
    Q_UNUSED(editable);
}

void PageDetail::ResetFind() {}

void PageDetail::toolAddClick() {}

void PageDetail::SearchEditButtonClick() {
    ShellOpenAddress(NormalizeUrl(EditUrl->text()));
}
