// The table's contents and the translation of a window's controls.
#include "TranslationTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace {

// clang-format off
const char* const kSourceTexts[] = {
    "Ok", "Input password", "Favorite", "Delete", "All", "Visited", "Notes", "Links", "Favorites", "Tags", "6",
    "No tag items", "Items without tag", "MultiSelect", "Find", "/", "Expand", "Edit", "Back", "Black", "Blue",
    "Gray", "Green", "Pink", "White", "Yellow", "Color", "14", "18", "22", "26", "30", "36", "48", "72", "Font",
    "Startup", "Lock database", "Settings", "Markdown syntax", "Help", "Check for latest version",
    "Keep ideas in Mirrel!", "Login with account", "Login", "Login with Wechat", "Sync", "Notebook selecting",
    "Password", "Import from CSV", "Export to CSV", "Database Option", "Modify password", "Create password",
    "Source", "Create record", "Option", "Create database", "Open database", "Database option", "Multiple select",
    "Synchronize", "New password", "Confirm password", "Old password", "Mirrel", "Password Tip : ", "Go to ",
    "Unfavorite", "Select", "Startup with OS", "Save", "System settings", "New tag", "Link", "Open link", "Hide",
    "Mintues to lock,if no actions of mouse or keyboard.", "History", "Previous", "Next", "Lock", "Exit",
    "Remote notebook", "Account nickname", "Logout", "Last synced", "Successfully!", "Invalid path!",
    "Incorrect password!", "Input invalid!", "Db version is unavailable!", "File existed!", "Unknown error!",
    "Are you sure to delete the items?",
    "Remove the tag item would not delete the record ,are you sure to remove the tag item?", "Name",
    "Set notebook title", "This database has been synced to another notebook!", "No backup historys!", "Undo", "Cut",
    "Copy", "Paste", "Select all", "Account", "Database Version", "Simplicity is beauty.",
    "Read and write with markdown.", "The database has been locked!", "Import items", "Export items",
    "Server error!", "Click + button to create a notebook", "Version", "Home", "Comment", "Error", "Redo",
    "Leave a message to Mirrel", "Comment History", "Remote notebook ID", "Input can not be empty", "Register",
    "Forget password", "Refresh", "QueryPrevious", "Send", "Input the captcha", "(case insensitive)",
    "Invalid account length!(6-120)", "Invalid password length!(6-60)", "Conflicted item", "AcceptToken",
    "AcceptNotebook", "Cancel", "Skip", "Create cloud notebook",
    "The cloud service is not configured!", "The answer of the service could not be read!",
    "The WeChat page cannot run as the root user!",
};

// Every source text but "6", "/", the colour names, the font sizes, "Source", "Error" and "Redo" has a line,
// in the order of the source texts; the keys that are no source texts follow.
const char* const kCnLines[] = {
    "Ok=确定",
    "Input password=输入密码",
    "Favorite=收藏",
    "Delete=删除",
    "All=全部",
    "Visited=最后",
    "Notes=笔记",
    "Links=链接",
    "Favorites=收藏",
    "Tags=标签",
    "No tag items=没有标签条目",
    "Items without tag=无标签",
    "MultiSelect=多选",
    "Find=查找",
    "Expand=扩展",
    "Edit=编辑",
    "Back=返回",
    "Color=颜色",
    "Font=字体",
    "Startup=启动",
    "Lock database=锁定数据库",
    "Settings=设置",
    "Markdown syntax=Markdown 语法",
    "Help=帮助",
    "Check for latest version=检查最新版本",
    "Keep ideas in Mirrel!=把想法留在米瑞尔！",
    "Login with account=账号登录",
    "Login=登录",
    "Login with Wechat=微信登录",
    "Sync=同步",
    "Notebook selecting=选择笔记簿",
    "Password=密码",
    "Import from CSV=从 CSV 导入",
    "Export to CSV=导出到 CSV",
    "Database Option=数据库选项",
    "Modify password=修改密码",
    "Create password=创建密码",
    "Create record=新建条目",
    "Option=选项",
    "Create database=新建数据库",
    "Open database=打开数据库",
    "Database option=数据库设置",
    "Multiple select=多项选择",
    "Synchronize=同步数据",
    "New password=新密码",
    "Confirm password=确认密码",
    "Old password=旧密码",
    "Mirrel=米瑞尔",
    "Password Tip : =密码提示：",
    "Go to =转到 ",
    "Unfavorite=取消收藏",
    "Select=选择",
    "Startup with OS=随系统启动",
    "Save=保存",
    "System settings=系统设置",
    "New tag=新标签",
    "Link=链接",
    "Open link=打开链接",
    "Hide=隐藏",
    "Mintues to lock,if no actions of mouse or keyboard.=如果鼠标键盘在设定的分钟数内没有动作，则自动锁定。",
    "History=历史",
    "Previous=上一个",
    "Next=下一个",
    "Lock=锁定",
    "Exit=退出",
    "Remote notebook=远程笔记簿",
    "Account nickname=账户昵称",
    "Logout=退出登录",
    "Last synced=上次同步",
    "Successfully!=操作成功！",
    "Invalid path!=没有找到文件！",
    "Incorrect password!=密码错误！",
    "Input invalid!=输入错误！",
    "Db version is unavailable!=数据库版本太低，请用之前版本的 Mirrel 导出数据，再导入到软件中！",
    "File existed!=文件已经存在！",
    "Unknown error!=未知错误",
    "Are you sure to delete the items?=即将删除选定条目，确定吗？",
    "Remove the tag item would not delete the record ,are you sure to remove the tag item?=移除标签不会删除条目，确定要移除该标签吗？",
    "Name=名称",
    "Set notebook title=请输入笔记簿标题",
    "This database has been synced to another notebook!=这个数据库已经同步到另一个笔记簿，请重新选择！",
    "No backup historys!=没有找到过往数据！",
    "Undo=撤销",
    "Cut=剪切",
    "Copy=复制",
    "Paste=粘贴",
    "Select all=全选",
    "Account=账户",
    "Database Version=数据库版本",
    "Simplicity is beauty.=简约即是美。",
    "Read and write with markdown.=使用markdown阅读和写作",
    "The database has been locked!=该数据库已被打开！",
    "Import items=导入条数",
    "Export items=导出条数",
    "Server error!=服务器出现错误！",
    "Click + button to create a notebook=点击 + 按钮创建笔记簿",
    "Version=版本",
    "Home=主页",
    "Comment=留言",
    "Leave a message to Mirrel=给米瑞尔留言",
    "Comment History=留言记录",
    "Remote notebook ID=远程笔记簿 ID",
    "Input can not be empty=输入不能为空！",
    "Register=注册",
    "Forget password=忘记密码",
    "Refresh=刷新",
    "QueryPrevious=当前笔记簿曾同步到云端。您可以继续同步到上次的笔记簿，也可以重新选择。点击“是”继续（推荐），点击“否”重新选择。",
    "Send=发送",
    "Input the captcha=输入验证码",
    "(case insensitive)=（不区分大小写）",
    "Invalid account length!(6-120)=账户长度错误！(6-120)",
    "Invalid password length!(6-60)=密码长度错误！(6-60)",
    "Conflicted item=冲突数据",
    "AcceptToken=当前数据库曾使用其他账户登录，继续操作将清除之前的所有登录信息。确定要继续吗？",
    "AcceptNotebook=当前数据曾同步到另一个远程数据库，继续操作将清除之前的所有同步信息。确定要继续吗？",
    "Cancel=取消",
    "Skip=跳过",
    "Create cloud notebook=创建云笔记簿",
    "The cloud service is not configured!=尚未配置云服务！",
    "The answer of the service could not be read!=无法读取服务器的应答！",
    "The WeChat page cannot run as the root user!=微信登录页面不能以 root 用户运行！",
    "About=关于",
    "Password tip=密码提示",
    "System option=系统选项",
    "Simplicity is beauty=简约即是美",
    "The current notebook has previously been synchronized to the cloud. You can either continue syncing to your "
    "last notebook or reselect. Click 'Yes' to continue (recommended), or click 'No' to reselect.="
    "当前笔记簿曾同步到云端。您可以继续同步到上次的笔记簿，也可以重新选择。点击“是”继续（推荐），点击“否”重新选择。",
    "The service is not configured=未配置服务",
    "Entry %1: =第 %1 条：",
    "The database file could not be written; its password is unchanged.=数据库文件无法写入，密码未更改。",
    "The file is too large to become a record.=文件太大，无法作为笔记打开。",
    "The record is too long to show here in full; the editor holds all of it.=笔记太长，此处无法完整显示；编辑器中保有全部内容。",
};

// English lines exist only for the three keys that are not English text themselves; any other text
// looked up in "en" has no line and stays as written, e.g. "Delete" stays "Delete".
const char* const kEnLines[] = {
    "QueryPrevious=The current notebook has previously been synchronized to the cloud. You can either continue "
    "syncing to your last notebook or reselect. Click 'Yes' to continue (recommended), or click 'No' to reselect.",
    "AcceptToken=The database is currently logged in with another account. Continuing will clear all previous "
    "login information. Do you want to continue? ",
    "AcceptNotebook=The data was previously synced to another remote database. Proceeding will erase all previous "
    "synchronization info. Are you sure to continue?",
};
// clang-format on

template <std::size_t N> QStringList toList(const char* const (&texts)[N]) {
    // The list keeps the array's order, which matters because lookups take the first line whose
    // key matches.
    QStringList list;
    list.reserve(qsizetype(N));
    for (const char* t : texts)
        list.append(QString::fromUtf8(t));
    return list;
}

// An object without the property gives an invalid QVariant, whose toBool is false, so only an
// explicit true exempts it.
bool exempt(const QObject* object) {
    return object->property("mrNoTranslate").toBool();
}

} // namespace

// The constructor is private, so the arrays are converted to lists once, for the single table that
// LangMirrel builds.
TranslationTable::TranslationTable() : sources_(toList(kSourceTexts)), cn_(toList(kCnLines)), en_(toList(kEnLines)) {}

// The function-local static is built on first use; C++ makes that initialisation happen once even
// if threads race to it.
const TranslationTable& TranslationTable::LangMirrel() {
    static const TranslationTable table;
    return table;
}

QStringList TranslationTable::languages() const {
    return {QStringLiteral("cn"), QStringLiteral("en")};
}

// A static empty list is returned for an unknown language so the reference stays valid; every
// lookup in such a language then finds nothing and translateTree leaves all texts unchanged.
const QStringList& TranslationTable::lines(const QString& language) const {
    static const QStringList none;
    if (language == QLatin1String("cn"))
        return cn_;
    if (language == QLatin1String("en"))
        return en_;
    return none;
}

// Scans lines in order and compares only the part before the first "=", so a value may itself
// contain "=". The key "Go to " includes its trailing space and matches only text with that space.
// Lines without any "=" are skipped.
QString TranslationTable::lookup(const QString& language, const QString& key, bool* found) const {
    for (const QString& line : lines(language)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq) == key) {
            if (found)
                *found = true;
            return line.mid(eq + 1);
        }
    }
    if (found)
        *found = false;
    return QString();
}

// Same scan as lookup, but a miss returns the text itself rather than an empty string; empty text
// returns at once, so an empty tip or prompt is never searched for.
QString TranslationTable::translated(const QStringList& lines, const QString& text) const {
    if (text.isEmpty())
        return text;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq) == text)
            return line.mid(eq + 1);
    }
    return text;
}

// Depth-first walk: the exemption test comes before any change, so an exempt object and its whole
// subtree are skipped, and the table is resolved once per call rather than per object.
void TranslationTable::translateTree(QObject* root, const QString& language) const {
    if (!root || exempt(root))
        return;
    const QStringList& table = lines(language);
    auto tr = [&](const QString& text) { return translated(table, text); };

    // Any widget's own tooltip is translated first, independent of the kind-specific branch below.
    if (auto* w = qobject_cast<QWidget*>(root); w && !w->toolTip().isEmpty())
        w->setToolTip(tr(w->toolTip()));
    // Only the first matching branch applies, so each object has one kind of text translated.
    // QPlainTextEdit and QTextEdit are separate classes, so each needs its own branch.
    if (auto* action = qobject_cast<QAction*>(root)) {
        // An action without a tip of its own shows its text as tip; only a tip of its own is translated.
        const bool ownTip = action->toolTip() != QString(action->text()).remove(QLatin1Char('&'));
        if (ownTip)
            action->setToolTip(tr(action->toolTip()));
        action->setText(tr(action->text()));
    } else if (auto* label = qobject_cast<QLabel*>(root)) {
        label->setText(tr(label->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(root)) {
        button->setText(tr(button->text()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(root)) {
        edit->setPlaceholderText(tr(edit->placeholderText()));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(root)) {
        plain->setPlaceholderText(tr(plain->placeholderText()));
    } else if (auto* rich = qobject_cast<QTextEdit*>(root)) {
        rich->setPlaceholderText(tr(rich->placeholderText()));
    } else if (auto* combo = qobject_cast<QComboBox*>(root)) {
        // Only the display text of each item is replaced; item data and the current index stay as
        // they were.
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, tr(combo->itemText(i)));
    } else if (auto* tabs = qobject_cast<QTabWidget*>(root)) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, tr(tabs->tabText(i)));
    } else if (auto* list = qobject_cast<QListWidget*>(root)) {
        // Indexes run below count(), so item(i) returns an existing item.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setText(tr(list->item(i)->text()));
    } else if (auto* menu = qobject_cast<QMenu*>(root)) {
        menu->setTitle(tr(menu->title()));
    }
    // Children are reached only through the QObject tree, so an action is translated only when it
    // is a child of some object under root.
    for (QObject* child : root->children())
        translateTree(child, language);
}
