// The record page: one record read in the rendered view or edited in the editor, with the find bar, the link,
// login and password boxes, the colour and font-size boxes, the favourite button, the tag input and the tag
// strip, the history panel and the editor's menu. In help mode the same view shows the help document under
// the help bar. Text and files dropped onto the window become new records here.
//
// The editors and the record edit buffer (the store's ClientDataSetRecord):
// (1) Opening or starting a record fills the editor and the three boxes from the buffer and marks them
//     unmodified; the view is rendered from the editor's text. A record of many characters or lines opened in
//     view mode is kept aside instead and fills the editor, unmodified, when the editor is first wanted (edit
//     mode, find).
// (2) An editor's text goes into the buffer only when the user changed it since it was filled, and only right
//     before the buffer is posted (SaveCurrentRecord: save, back, help, lock, exit) or read as a whole (the
//     favourite button, a dropped text). So a record is never rewritten by being opened and left, whatever
//     its line breaks.
// (3) The buffer's url, login and link password show in their boxes whenever the store changes them.
// (4) No hidden control of the page holds the keyboard: a hidden editor would take keys that change the record
//     where nobody sees them. Hiding the editing area or showing the help moves the keyboard to the view (or,
//     while the page is not shown, makes the page forget it); a page switch that gives it back to a hidden
//     control has the window take it away again (TFormMain::TabMainChange).
// (5) A record under a record password leaves no plain text behind in the page or the store once the user
//     goes back to the record list.
//
// The page's source is split by concern: PageDetail.cpp (design, wiring, lock), PageDetailRecord.cpp
// (opening, saving, the buttons, history, record password), PageDetailFind.cpp (find bar, input panel, the
// editor's keys), PageDetailTags.cpp (tag input and strip), PageDetailView.cpp (rendered view, colours,
// font size, help) and PageDetailDrop.cpp (drops onto the window).
#pragma once

#include "pages/FormPage.h"
#include "recordview/RecordBrowser.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>

class MrTags;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QToolButton;

class PageDetail : public FormPage {
    Q_OBJECT

  public:
    PageDetail(const PageContext& context, QWidget* parent);
    ~PageDetail() override;

    void InitUiText() override;
    void clearOnLock() override;

    // --- Opening and starting records ---
    // Loads the current row of the record list with password and shows it, or asks for its password.
    void OpenRecord(const QString& password, bool askAgain);
    void SetDocEditable(bool editable);
    void ResetFind();
    // The create-record button of the record list.
    void toolAddClick();
    // Opens the link box's address in the browser.
    void SearchEditButtonClick();

    // --- Editing and saving ---
    // Commits a tag being typed, puts what the user changed in the editors into the buffer, then the store's
    // SaveRecord(keepEditing). Every post of the buffer from the window goes through here.
    void SaveCurrentRecord(bool keepEditing);
    // SaveCurrentRecord, which, when the database's file is gone, offers to save the database again and then
    // saves; false when the record could not be saved (the text stays).
    bool SaveCurrentRecordOffering(bool keepEditing);
    // Puts what the user changed in the editors into the buffer, without posting it.
    void WriteEditorsToBuffer();
    // Whether the user changed the editor or a box since the record was filled in.
    bool editorsModified() const;
    void toolBackClick();
    void toolDoneClick();
    void toolEditClick();
    void toolFavoriteClick();
    void ShowEditor(bool edit);
    bool isEditMode() const;

    // --- History and record password ---
    void ActionRecordHistoryExecute();
    void ListBoxRecordHistoryItemClick(int row);
    void PanelHistoryClick();
    void ActionRecordPasswordExecute();

    // --- Input panel, find bar and the editor's keys ---
    void ShowDetailInput(bool show);
    void ActionRecordExpandExecute();
    void ShowFindBar(bool show);
    void ActionRecordFindExecute();
    void FindDocText(bool backward);
    void SelectFoundText();
    static int GetStrCounts(const QString& ASubStr, const QString& AStr);
    int findPos() const { return _MemoDocFindPos; }

    // --- Tags of the record ---
    MrTags& RecordTagsPanel() { return *_RecordTagsPanel; }
    void CommitTagEdit();
    void ShowTagEditor(bool show);
    void ComboEditTagKeyDown(int key);
    void ComboEditTagExit();
    void RefreshRecordTag();
    void RemoveTag(const QString& tag_str);

    // --- Rendered view ---
    // Shows markdown rendered; `more` tells that it is the start of a longer text, which the view then says.
    void ShowMdString(const QString& markdown, bool more = false);
    void RefreshPreview();
    // Whether the view waits for a record's document built beside the window.
    bool isRendering() const { return WebBrowserMd->isRendering(); }
    static void GetColorScheme(int index, QString& background, QString& text);
    static int PageFontPixels(int editorFontSize);
    void ComboBoxColorChange();
    void ComboBoxFontSizeChange();
    // The indexes of the font-size and colour-scheme boxes, as the settings file keeps them.
    int fontScheme() const;
    int colorScheme() const;
    // Selects stored indexes; one out of range selects that box's default.
    void setSchemes(int fontScheme, int colorScheme);
    // The scheme indexes that setSchemes shows: one out of range gives way to the default.
    static std::pair<int, int> validSchemes(int fontScheme, int colorScheme);

    // --- Help ---
    void ShowHelpMode(bool help);
    void ShowHelp();
    // Shows the help and remembers the page its back button returns to (none: the record list).
    void showHelpFrom(QWidget* page);
    bool isHelpShown() const;
    void SpeedButton1Click();
    static QString LoadTextFile(const QString& path);
    static bool IsTextFile(const QString& path);

    // --- Drops onto the window ---
    // Whether a drag carrying data would make a record now; sets the drop action it offers.
    bool DragOver(const QMimeData* data, Qt::DropActions possible, Qt::DropAction& action) const;
    // A drop of data onto the window: a text, or the first of its files when that is a text file, becomes a new
    // record in the editor. Nothing happens while no database is open.
    void DragDrop(const QMimeData* data);

    // Shows the parts of the header and the input panel that fit the window's width.
    void fitWindowWidth(int width);
    bool isBrowserWidget(const QWidget* widget) const;

    QFrame* ToolbarDetail;
    QToolButton* toolBack;
    QLabel* LabelTitle;
    QWidget* LayoutFC;
    QComboBox* ComboBoxColor;
    QComboBox* ComboBoxFontSize;
    QToolButton* toolDone;
    QToolButton* toolEdit;
    QToolButton* toolFavorite;
    QLabel* ImageFavorite;
    QLabel* ImageUnFavorite;
    QWidget* LayoutTag;
    QComboBox* ComboEditTag;
    QToolButton* ButtonAddTag;
    QWidget* FlowLayoutTag;
    QFrame* ToolBarHelp;
    QToolButton* SpeedButton1;
    QWidget* VertScrollBoxMr;
    QWidget* LayoutFindPro;
    QWidget* LayoutFind;
    QLineEdit* EditFind;
    QToolButton* toolFind;
    QWidget* LayoutFindDetail;
    QLabel* LabelFindIndex;
    QLabel* LabelFindTotal;
    QToolButton* toolPrev;
    QToolButton* toolFindNext;
    QToolButton* SpeedButton8;
    QPlainTextEdit* MemoDoc;
    QWidget* PanelDetailInput;
    QLineEdit* EditLogin;
    QLineEdit* EditPwd;
    QLineEdit* EditUrl;
    QToolButton* SpeedButton9;
    QWidget* LayoutBrowser;
    RecordBrowser* WebBrowserMd;
    QFrame* PanelHistory;
    QListWidget* ListBoxRecordHistory;
    QMenu* PopupMenuDetail;
    QAction* MenuItemExpand;
    QAction* MenuItemFind;
    QAction* MenuItemPassword;
    QAction* MenuItemHistory;
    QAction* MenuItemUndo;
    QAction* MenuItemCut;
    QAction* MenuItemCopy;
    QAction* MenuItemPaste;
    QAction* MenuItemSelectAll;
    QAction* ActionRecordExpand;
    QAction* ActionRecordFind;
    QAction* ActionRecordHistory;
    QAction* ActionRecordAddTag;
    QAction* SearchEditButton;

  signals:
    // The password page, to ask for the password of the record titled title.
    void recordPasswordWanted(const QString& title);
    // Shows a record's password hint on the password page, after a wrong record password.
    void recordPasswordTipWanted(const QString& tip);
    // The password typed for a record has opened it: the password page forgets it.
    void recordPasswordUsed();
    // The back button: the record list, filtered by its chosen view again.
    void listWanted();
    // The help's back button: the page the help was asked from.
    void helpLeft(QWidget* page);
    // The help's back button on a first run: the normal start follows.
    void firstRunHelpLeft();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateHeader();
    void CreateEditArea();
    void CreateViewAndHistory();
    void CreateMenu();
    void ConnectEvents();

    enum class RestoreAnswer { Save, Discard, Cancel };
    // Asked before a version is restored over changes that are not saved.
    RestoreAnswer AskRestoreOverChanges();
    // Loads recordToOpen_ with password and shows it, or asks for its password.
    void OpenRecordToOpen(const QString& password, bool askAgain);
    // Fills the editor and the boxes from the buffer and marks them unmodified. A record longer than
    // kEditorFilledAtOnce opened in view mode leaves the editor empty until fillEditor.
    void ShowRecordBuffer();
    // Gives the editor the record's text it was not filled with yet, unmodified; the editing area, find and
    // history call it before they use the editor.
    void fillEditor();
    // The record's text as the editor holds it, or will once filled.
    QString docText() const;
    // Empties the editor, the boxes, the view and the history list.
    void clearShownRecord();
    // Moves the keyboard off a hidden control of the page: to the view while the page shows it, else nowhere.
    void releaseHiddenFocus();
    void ShowRecordField(const QString& field);
    void ShowFavorite();
    // The interface-state row's find counters, as its bindings show them.
    void ShowUiState();
    void MemoDocEnter();
    bool MemoDocKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ApplySchemeToEditors();
    void postUi(const std::function<void()>& set);
    // Writes a long record's visit time that the store holds back, as its long work, once nothing else uses the
    // store: after the view has shown the record it was opened for, or after the record was left.
    void writePendingVisitLater();

    std::unique_ptr<MrTags> _RecordTagsPanel;
    // The record just opened waits for its first paint in the view before its visit time is written.
    bool visitAfterPaint_ = false;
    // The record being opened: the list's row it was asked for from, or the record whose version was restored.
    qint64 recordToOpen_ = 0;
    // The position of the current find hit in the record text.
    int _MemoDocFindPos = 0;
    // The page the help was opened from, to return to when it is left, and whether it was in edit mode.
    QWidget* pageBeforeHelp_ = nullptr;
    bool editBeforeHelp_ = false;
    // Set while a tag is being committed, so that the focus leaving the hidden input adds nothing twice.
    bool committingTag_ = false;
    // Set while the editors are written into the buffer or filled from it.
    bool syncingEditors_ = false;
    // Records up to this many characters and lines fill the editor as they are opened: some milliseconds.
    static constexpr qsizetype kEditorFilledAtOnce = 64 * 1024;
    static constexpr qsizetype kEditorLinesAtOnce = 10'000;
    // The text the editor is still to be filled with, while editorPending_: the buffer's, which the store may
    // hold only in part until it is asked for, while editorFromStore_, else pendingDoc_.
    bool editorPending_ = false;
    bool editorFromStore_ = false;
    QString pendingDoc_;
};
