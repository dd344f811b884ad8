// The record page: one record read in the rendered view or edited in the editor, with the find bar, the link,
// login and password boxes, the colour and font-size boxes, the favourite button, the tag input and the tag
// strip, the history panel and the editor's menu. In help mode the same view shows the help document under
// the help bar. The rendered page is built here from the record's Markdown with the chosen font size and
// colour scheme.
#pragma once

#include "pages/FormPage.h"

#include <memory>

class MrTags;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTextBrowser;
class QToolButton;

class PageDetail : public FormPage {
    Q_OBJECT

  public:
    PageDetail(TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent);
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

    // --- Editing, as far as the window's life cycle needs it ---
    void SaveCurrentRecord(bool keepEditing);
    void toolDoneClick();
    void toolEditClick();
    void ShowEditor(bool edit);

    // --- Tags of the record ---
    MrTags& RecordTagsPanel() { return *_RecordTagsPanel; }
    void CommitTagEdit();
    void ShowTagEditor(bool show);
    void ComboEditTagExit();
    void RefreshRecordTag();

    // --- Rendered view ---
    void ShowMdString(const QString& markdown);
    void RefreshPreview();
    static void GetColorScheme(int index, QString& background, QString& text);
    static int PageFontPixels(int editorFontSize);
    void ComboBoxColorChange();
    void ComboBoxFontSizeChange();
    // The indexes of the font-size and colour-scheme boxes, as the settings file keeps them.
    int fontScheme() const;
    int colorScheme() const;
    void setSchemes(int fontScheme, int colorScheme);

    // --- Help ---
    void ShowHelpMode(bool help);
    void ShowHelp();
    // Shows the help and remembers the page its back button returns to (none: the record list).
    void showHelpFrom(QWidget* page);
    bool isHelpShown() const;
    void SpeedButton1Click();
    static QString LoadTextFile(const QString& path);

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
    QTextBrowser* WebBrowserMd;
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

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void CreateHeader();
    void CreateEditArea();
    void CreateViewAndHistory();
    void CreateMenu();
    void ConnectEvents();

    std::unique_ptr<MrTags> _RecordTagsPanel;
    // The position of the current find hit in the record text.
    int _MemoDocFindPos = 0;
    // The page the help was opened from, to return to when it is left.
    QWidget* pageBeforeHelp_ = nullptr;
};
