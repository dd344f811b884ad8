// The table's contents and the translation of a window's controls.
#include "app/TranslationTable.h"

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
    "The WeChat page cannot start: its helper program is missing!", "The WeChat page has stopped!",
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
    "The WeChat page cannot start: its helper program is missing!=微信登录页面无法启动：缺少其辅助程序！",
    "The WeChat page has stopped!=微信登录页面已停止！",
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
    "The database file %1 was deleted or replaced while it was open: nothing was saved into it.="
    "数据库文件 %1 在打开期间被删除或替换：没有任何内容保存到其中。",
    "The file is too large to become a record.=文件太大，无法作为笔记打开。",
    "The record is too long to show here in full; the editor holds all of it.=笔记太长，此处无法完整显示；编辑器中保有全部内容。",
    // The texts that the program builds: the cloud client's errors, the store's, the window's boxes. "%1" to
    // "%9" stand for the parts filled in, which are translated on their own where they are such texts.
    "REST request failed: %1=无法访问服务：%1。请检查设置文件里的 [Service] 一节。",
    "the name of the service's host could not be looked up=无法解析服务器的主机名",
    "the service could not be reached=无法连接到服务器",
    "no connection to the service within %1 ms (time-out)=%1 毫秒内未能连接到服务器（超时）",
    "the connection was closed without an answer=连接已关闭，服务器没有应答",
    "the connection broke off=连接中断",
    "the secure connection could not be set up=无法建立安全连接",
    "the service's certificate could not be verified=无法验证服务器的证书",
    "the answer is not HTTP=服务器的应答不是 HTTP",
    "the answer's compression could not be read=无法解压服务器的应答",
    "out of memory=内存不足",
    "transfer error %1=传输错误 %1",
    "the transport could not be set up=无法建立网络传输",
    "the HTTP library %1 could not be loaded=无法加载 HTTP 库 %1",
    "the transfer failed=传输失败",
    "the request was cancelled=请求已取消",
    "the request was not sent=请求未发送",
    "no complete answer from the server within %1 ms (time-out)=%1 毫秒内未收到服务器的完整应答（超时）",
    "no data from the server for %1 ms (time-out)=服务器 %1 毫秒内没有发送数据（超时）",
    "the answer is larger than %1 bytes=应答超过 %1 字节",
    "The stored sign-in token is not valid; sign in again.=保存的登录令牌无效，请重新登录。",
    "The service address must begin with https:// (plain http is accepted only to a loopback address).="
    "服务地址必须以 https:// 开头（只有本机回环地址可以使用 http）。",
    "The service address is not a valid address.=服务地址无效。",
    "The cloud service is not configured: set BaseUrl in the [Service] section of the settings file.="
    "尚未配置云服务：请在设置文件的 [Service] 节中设置 BaseUrl。",
    "Another request to the service is still running; try again when it has ended.=另一个请求仍在进行中，请稍后再试。",
    "HTTP status %1=HTTP 状态 %1",
    "HTTP %1: the service's answer could not be read.=HTTP %1：无法读取服务器的应答。",
    "HTTP %1: the service's answer could not be read (%2).=HTTP %1：无法读取服务器的应答（%2）。",
    "The captcha from the service is not a picture.=服务器发送的验证码不是图片。",
    "The service sent a notebook key that cannot be read; nothing was changed.=服务器发送的笔记簿密钥无法读取，未做任何更改。",
    "The sync request is not a JSON object; nothing was sent.=同步请求不是 JSON 对象，未发送任何内容。",
    "This database is not bound to a notebook; nothing was sent.=该数据库未关联笔记簿，未发送任何内容。",
    "This database has no record key for its notebook; nothing was sent.=该数据库没有笔记簿的记录密钥，未发送任何内容。",
    "The service's answer could not be used; nothing was changed.=服务器的应答无法使用，未做任何更改。",
    "The service's answer has no value \"%1\".=服务器的应答缺少值“%1”。",
    "The service's answer is not a JSON object.=服务器的应答不是 JSON 对象。",
    "The value \"%1\" of the service's answer is not an integer.=服务器应答中的值“%1”不是整数。",
    "The value \"%1\" of the service's answer is out of range.=服务器应答中的值“%1”超出范围。",
    "The value \"%1\" of the service's answer is not a text.=服务器应答中的值“%1”不是文本。",
    "The value \"%1\" of the service's answer is not true or false.=服务器应答中的值“%1”不是 true 或 false。",
    "The service's answer is not JSON.=服务器的应答不是 JSON。",
    "The service's answer has no list \"%1\".=服务器的应答缺少列表“%1”。",
    "The list \"%1\" of the service's answer holds a value that is not an object.=服务器应答中的列表“%1”含有不是对象的值。",
    "Skipped items=跳过条数",
    "Mirrel database (*.mrdbx)=米瑞尔数据库 (*.mrdbx)",
    "CSV file (*.csv)=CSV 文件 (*.csv)",
    "All files (*)=所有文件 (*)",
    "the entry was skipped: %1=已跳过该条目：%1",
    "nothing was imported: %1=未导入任何条目：%1",
    "the import was cancelled=导入已取消",
    "the work was cancelled=操作已取消",
    "it has fewer than nine fields=字段少于九个",
    "it has no tags field=没有标签字段",
    "its mask is not a record password mask=掩码不是条目密码的掩码",
    "its created time or favourite flag is not an integer=创建时间或收藏标记不是整数",
    "it is locked and has no text=已加密但没有内容",
    "it has neither text nor title=既没有内容也没有标题",
    "its fields are not in the CSV form=字段不符合 CSV 格式",
    "reading the CSV entries failed: %1=读取 CSV 条目失败：%1",
    "the first line is neither the version line nor a header line of a CSV export=第一行既不是 CSV 导出文件的版本行，也不是标题行",
    "the header line names fewer than nine fields=标题行的字段少于九个",
    "cannot open %1: %2=无法打开 %1：%2",
    "cannot read %1: %2=无法读取 %1：%2",
    "cannot create a file beside %1: %2=无法在 %1 旁创建文件：%2",
    "cannot create %1: %2=无法创建 %1：%2",
    "cannot write the export for %1: %2=无法写入导出文件 %1：%2",
    "cannot replace %1: %2=无法替换 %1：%2",
    "the record's text cannot be encoded=无法加密条目的内容",
    "the record's login cannot be encoded=无法加密条目的登录名",
    "the record's link password cannot be encoded=无法加密条目的链接密码",
    "no mask could be made for the record password=无法为条目密码生成掩码",
    "a record's title, link, tags or hint cannot be encoded for the sync=无法为同步加密条目的标题、链接、标签或提示",
    "a record's text, login or link password cannot be encoded for the sync=无法为同步加密条目的内容、登录名或链接密码",
    "the database has no client record key; nothing can be sent=数据库没有客户端记录密钥，无法发送任何内容",
    "The address \"%1\" is not valid.=地址“%1”无效。",
    "The address \"%1\" could not be opened.=无法打开地址“%1”。",
    "Cannot open file \"%1\": %2=无法打开文件“%1”：%2",
    "Cannot read file \"%1\": %2=无法读取文件“%1”：%2",
    "The file \"%1\" is larger than 8 MiB.=文件“%1”大于 8 MiB。",
    "Cannot read \"%1\": it is not a file.=无法读取“%1”：它不是文件。",
    "Unable to write to %1=无法写入 %1",
    "Unable to remove %1=无法删除 %1",
    // The database layer's and the system's own words, as they reach the texts above.
    "database is locked=数据库已被锁定",
    "database table is locked=数据表已被锁定",
    "disk I/O error=磁盘读写错误",
    "database or disk is full=数据库或磁盘已满",
    "unable to open database file=无法打开数据库文件",
    "file is not a database=文件不是数据库",
    "database disk image is malformed=数据库文件已损坏",
    "attempt to write a readonly database=无法写入只读数据库",
    "The database file is read-only: nothing can be saved or changed in it.="
    "数据库文件是只读的：无法在其中保存或更改任何内容。",
    "No space left on device=设备上没有空间",
    "Permission denied=权限不够",
    "No such file or directory=没有那个文件或目录",
    "Read-only file system=只读文件系统",
    "Disk quota exceeded=超出磁盘配额",
    "Input/output error=输入/输出错误",
    "Is a directory=是一个目录",
    "The record could not be saved!=条目无法保存！",
    "The disk is full!=磁盘已满！",
    "Retry=重试",
    "Discard changes and lock=放弃更改并锁定",
    "Discard changes and exit=放弃更改并退出",
    "Discard changes=放弃更改",
    "The record has changes that are not saved. Save them as a version before the chosen one is restored?="
    "条目有未保存的更改。恢复所选版本之前，要先把这些更改保存为一个版本吗？",
    "The database's folder cannot hold a lock: another copy of Mirrel could open this database at the same time.="
    "数据库所在的文件夹无法加锁：另一个米瑞尔可能同时打开此数据库。",
    "Text typed before Mirrel last ended could not be saved and was kept aside (%1 records). Add it to this "
    "database as new records?=米瑞尔上次退出前输入的内容未能保存，已另行保留（%1 条）。要将其作为新条目加入此数据库吗？",
    "Records brought back=恢复条数",
    "The new database could not be written; the open database stays open.=无法写入新数据库，当前数据库保持打开。",
    "A database path cannot hold a line break.=数据库路径不能包含换行符。",
    "\"%1\" is not a database file.=“%1”不是数据库文件。",
    "The settings file %1 cannot be read: Mirrel starts with its defaults and leaves the file as it is.="
    "无法读取设置文件 %1：米瑞尔以默认设置启动，不改动该文件。",
    "The settings file %1 cannot be written: changes to the settings are not kept.="
    "无法写入设置文件 %1：对设置的更改不会保存。",
    "Opening the database...=正在打开数据库……",
    "Changing the database password...=正在修改数据库密码……",
    "Preparing the sync...=正在准备同步……",
    "Applying the sync...=正在写入同步数据……",
    "Reading the records...=正在读取条目……",
    "Importing records...=正在导入条目……",
    "Exporting records...=正在导出条目……",
    "Saving the database...=正在保存数据库……",
    "Saving the record...=正在保存条目……",
    "Mirrel still holds the whole database: save it again to keep it.=米瑞尔仍保有整个数据库：请重新保存，以免丢失。",
    "Save at its place=保存到原位置",
    "Save elsewhere...=另存为……",
    "Save database=保存数据库",
    "The database could not be saved!=无法保存数据库！",
    "The database is saved=数据库已保存",
    "The database file %1 is not the one that was open when Mirrel was locked: it was deleted or replaced "
    "meanwhile.=数据库文件 %1 已不是锁定时打开的那个文件：它在此期间被删除或替换。",
    "Open the file that is there now?=要打开现在位于该位置的文件吗？",
    "Changing the records...=正在修改条目……",
    "%1 of %2=%1 / %2",
    "Sync cancelled by the lock=同步因锁定而取消",
    "Import cancelled by the lock=导入因锁定而取消",
    "Export cancelled by the lock=导出因锁定而取消",
    "%1 more entries were skipped.=另有 %1 条被跳过。",
    "Set records filter=筛选条目",
    "Mirrel keeps your notes in encrypted files on this computer.=米瑞尔把你的笔记保存在这台电脑上的加密文件里。",
    "It could not find the help content.=找不到帮助内容。",
    "Display password=显示密码",
};

// Only three lines, each giving a shorthand key its full English text. The other English source
// texts have no "en" line, so lookup in "en" finds nothing for them and translateTree leaves them
// as written. None of these keys holds "%1" to "%9", so the "en" pattern list comes out empty.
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
    // Keeps the array's order, which matters: lookup, translated and the pattern list all take the
    // first line that fits, so an earlier line wins over a later one with the same key.
    QStringList list;
    // N is the array's length, known at compile time, so the list is sized once.
    list.reserve(qsizetype(N));
    for (const char* t : texts)
        list.append(QString::fromUtf8(t));
    return list;
}

// An object without the property yields an invalid QVariant, whose toBool is false, so only
// objects that set it to true are skipped.
bool exempt(const QObject* object) {
    return object->property("mrNoTranslate").toBool();
}

} // namespace

// In the class, cn_ and en_ are declared before cnPatterns_ and enPatterns_, and members are built
// in that order, so patternLines reads lists that are already filled. Moving the pattern members
// above them would hand patternLines unbuilt lists.
TranslationTable::TranslationTable()
    : sources_(toList(kSourceTexts)), cn_(toList(kCnLines)), en_(toList(kEnLines)), cnPatterns_(patternLines(cn_)),
      enPatterns_(patternLines(en_)) {}

// Turns each line whose key holds placeholders into an anchored expression: the fixed runs of the
// key are escaped and each "%N" becomes a capture group. For "cannot open %1: %2=无法打开 %1：%2" the
// pattern is "^" + escaped "cannot open " + "(.*)" + escaped ": " + "(.*)" + "$", with numbers [1,
// 2] and value "无法打开 %1：%2". Lines keep their table order.
QList<TranslationTable::PatternLine> TranslationTable::patternLines(const QStringList& lines) {
    // Built once and shared by every call; it matches "%" followed by a single digit from 1 to 9.
    static const QRegularExpression placeholder(QStringLiteral("%([1-9])"));
    QList<PatternLine> patterns;
    for (const QString& line : lines) {
        // Only the first "=" splits the line, so a key can hold no "=", while a value may.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        PatternLine entry;
        QString expression = QStringLiteral("^");
        qsizetype at = 0;
        for (auto it = placeholder.globalMatch(key); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The fixed text between the end of the last placeholder and this one. Escaping makes
            // characters such as ".", "(", "+" or quotes in a key match literally, not as
            // regular-expression syntax.
            expression += QRegularExpression::escape(key.mid(at, m.capturedStart() - at));
            // Greedy: a part that holds the text after it (a path with ": " before a system's reason) stays
            // whole when the fixed text after it stands last.
            expression += QStringLiteral("(.*)");
            // numbers[k] is the placeholder that capture group k + 1 stands for. Values may use
            // the placeholders in another order, and translateMessage maps them back through this
            // list.
            entry.numbers.append(m.captured(1).toInt());
            at = m.capturedEnd();
        }
        // A key without placeholders is matched exactly by lookup, so it needs no pattern.
        if (entry.numbers.isEmpty())
            continue;
        // With the "^" at the start, the whole text must fit the key, not just a part of it.
        expression += QRegularExpression::escape(key.mid(at)) + QLatin1Char('$');
        // Lets "(.*)" also take line breaks, so a filled-in part that spans several lines still
        // matches. Without the option, such a text would fall through untranslated.
        entry.pattern = QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
        entry.value = line.mid(eq + 1);
        patterns.append(entry);
    }
    return patterns;
}

// Knows the same two languages as lines; the pattern lists were built from cn_ and en_ in the
// constructor.
const QList<TranslationTable::PatternLine>& TranslationTable::patterns(const QString& language) const {
    // Static, so the reference returned for an unknown language stays valid after the call; the
    // loop in translateMessage then runs zero times.
    static const QList<PatternLine> none;
    if (language == QLatin1String("cn"))
        return cnPatterns_;
    if (language == QLatin1String("en"))
        return enPatterns_;
    return none;
}

// Tries the whole text first, then each pattern line in table order, and fills the value of the
// first match. Each "%N" of the value is replaced by its captured part, which itself goes through
// translateMessage, so nested program texts are translated too. Trace: "cannot open /a/b.db:
// Permission denied" in "cn" has no exact line and fits "cannot open %1: %2" with parts "/a/b.db"
// and "Permission denied". The first part fits no line and stays; the second has the line "权限不够".
// The result is "无法打开 /a/b.db：权限不够".
QString TranslationTable::translateMessage(const QString& language, const QString& text, bool* found) const {
    // No text the program builds is this long: a longer one is the service's, and matching it is only cost.
    constexpr qsizetype kLongestMessage = 4096;
    // Set by the exact lookup and written to found at once; a pattern match below sets found to
    // true as well.
    bool exact = false;
    const QString value = lookup(language, text, &exact);
    if (found)
        *found = exact;
    // An empty text is given back without trying the patterns. A text above 4096 characters still
    // gets its exact lookup but skips the patterns. An empty captured part passed in by the
    // recursion below also stops here.
    if (exact || text.isEmpty() || text.size() > kLongestMessage)
        return exact ? value : text;
    // The first matching line wins. Since each "(.*)" can take any text, a general key placed
    // earlier would capture texts that a later, more specific key would fit.
    for (const PatternLine& line : patterns(language)) {
        const QRegularExpressionMatch m = line.pattern.match(text);
        if (!m.hasMatch())
            continue;
        QString result;
        // The same placeholder form as in patternLines, here walked over the value so the
        // translation can place the parts in its own order, as "%1 of %2=%1 / %2" does.
        static const QRegularExpression placeholder(QStringLiteral("%([1-9])"));
        qsizetype at = 0;
        for (auto it = placeholder.globalMatch(line.value); it.hasNext();) {
            const QRegularExpressionMatch p = it.next();
            result += QStringView(line.value).mid(at, p.capturedStart() - at);
            // The position of this placeholder's number among the key's placeholders. Capture
            // group 0 is the whole match, hence index + 1 below.
            const qsizetype index = line.numbers.indexOf(p.captured(1).toInt());
            // A placeholder of the value that the key lacks is copied as written ("%N"). The
            // recursive call passes no found pointer, so whether a part was translated does not
            // change this result's flag.
            result += index >= 0 ? translateMessage(language, m.captured(int(index) + 1)) : p.captured(0);
            at = p.capturedEnd();
        }
        // The value's text after its last placeholder, such as the closing "）。" of "HTTP
        // %1：无法读取服务器的应答（%2）。".
        result += QStringView(line.value).mid(at);
        // found is true once a pattern fits, even when every filled-in part stayed as it was.
        if (found)
            *found = true;
        return result;
    }
    // No exact line and no pattern fits: the text comes back unchanged, with found already false.
    return text;
}

// A function-local static is built once, on the first call, and C++ makes that initialisation
// thread-safe. The constructor is private, so this is the only table and every caller shares its
// lists.
const TranslationTable& TranslationTable::LangMirrel() {
    static const TranslationTable table;
    return table;
}

// The same two names that lines and patterns recognise; any other name gets empty lists from them.
QStringList TranslationTable::languages() const {
    return {QStringLiteral("cn"), QStringLiteral("en")};
}

// The comparison is exact and case-sensitive: "CN" or "zh" gets the empty list.
const QStringList& TranslationTable::lines(const QString& language) const {
    // Static, so the returned reference outlives the call.
    static const QStringList none;
    if (language == QLatin1String("cn"))
        return cn_;
    if (language == QLatin1String("en"))
        return en_;
    return none;
}

// A linear scan over the language's lines, comparing the part before each line's first "=" with
// key through a view, so no key string is copied. Unlike translated, a miss gives an empty string,
// not key: lookup("cn", "Source") is empty with found false, since "Source" has no "cn" line.
QString TranslationTable::lookup(const QString& language, const QString& key, bool* found) const {
    for (const QString& line : lines(language)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The whole key must equal the text: "Ok" does not fit a text "Ok " or "ok".
        if (eq >= 0 && QStringView(line).left(eq) == key) {
            if (found)
                *found = true;
            return line.mid(eq + 1);
        }
    }
    // found is written on both paths, so a caller may pass an uninitialised flag.
    if (found)
        *found = false;
    return QString();
}

// The same first-match scan as lookup, but a text without a line comes back as it is, which keeps
// untranslated controls in English.
QString TranslationTable::translated(const QStringList& lines, const QString& text) const {
    // Empty texts, such as unset tips and prompts, skip the scan.
    if (text.isEmpty())
        return text;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq) == text)
            return line.mid(eq + 1);
    }
    return text;
}

// Walks root and its descendants depth first; besides the tooltip step, each object gets at most
// one of the branches below, chosen by its type. A null root, or one marked "mrNoTranslate", ends
// the walk for that branch, so nothing under it is visited.
void TranslationTable::translateTree(QObject* root, const QString& language) const {
    if (!root || exempt(root))
        return;
    // Looked up once per object rather than once per text. The reference stays valid because lines
    // returns members or a static list.
    const QStringList& table = lines(language);
    auto tr = [&](const QString& text) { return translated(table, text); };

    // Every widget's tip is handled here, apart from the chain below, so a label or button gets
    // both its tip and its text translated. QAction is not a QWidget, so its tip is handled in its
    // own branch.
    if (auto* w = qobject_cast<QWidget*>(root); w && !w->toolTip().isEmpty())
        w->setToolTip(tr(w->toolTip()));
    if (auto* action = qobject_cast<QAction*>(root)) {
        // An action without a tip of its own shows its text as tip; only a tip of its own is translated.
        const bool ownTip = action->toolTip() != QString(action->text()).remove(QLatin1Char('&'));
        if (ownTip)
            action->setToolTip(tr(action->toolTip()));
        action->setText(tr(action->text()));
    } else if (auto* label = qobject_cast<QLabel*>(root)) {
        label->setText(tr(label->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(root)) {
        // Covers push buttons, check boxes, radio buttons and tool buttons alike, since all of
        // them derive from QAbstractButton.
        button->setText(tr(button->text()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(root)) {
        // Only the prompt is translated; text typed by the user is never touched.
        edit->setPlaceholderText(tr(edit->placeholderText()));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(root)) {
        plain->setPlaceholderText(tr(plain->placeholderText()));
    } else if (auto* rich = qobject_cast<QTextEdit*>(root)) {
        rich->setPlaceholderText(tr(rich->placeholderText()));
    } else if (auto* combo = qobject_cast<QComboBox*>(root)) {
        // Only the shown texts change; each item's data and the current index stay as they were.
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, tr(combo->itemText(i)));
    } else if (auto* tabs = qobject_cast<QTabWidget*>(root)) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, tr(tabs->tabText(i)));
    } else if (auto* list = qobject_cast<QListWidget*>(root)) {
        // item(i) is non-null for every index below count.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setText(tr(list->item(i)->text()));
    } else if (auto* menu = qobject_cast<QMenu*>(root)) {
        // Only the title changes here; actions whose parent is the menu are reached as its
        // children in the walk below.
        menu->setTitle(tr(menu->title()));
    }
    // Children are visited after their parent has been translated. The list is taken when the call
    // runs, so objects added later need another call.
    for (QObject* child : root->children())
        translateTree(child, language);
}
