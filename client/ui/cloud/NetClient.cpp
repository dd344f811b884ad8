// The cloud client as the window's dispatcher sees it: TdmNet's operations with their texts read into answers.
#include "cloud/NetClient.h"

#include "text/CommaText.h"

#include <QStringList>

namespace {

// Adapts each TdmNet operation for the dispatcher. Every call hands TdmNet an empty text to fill,
// then packs the result and that text into an Answer. Login and LoginWechatNative go through
// ReadSignIn instead, which reads the text by result into an account, a notebook id or a message.
// readAccountToAccept splits the comma text and wipes each split item on every return path through
// its Wipe guard. readNotebookId turns the text into a positive id.
std::optional<cloud::AccountToAccept> readAccountToAccept(const QString& msg) {
    QStringList items = mirrel::splitCommaText(msg);
    // The token's copies made here go with the list.
    struct Wipe {
        QStringList& items;
        ~Wipe() {
            for (QString& item : items)
                mirrel::SecretText::wipe(item);
        }
    } wipe{items};
    // Exactly user id, nickname and token; two or four items give no account.
    if (items.size() != 3)
        return std::nullopt;
    bool ok = false;
    const qint64 userId = items[0].toLongLong(&ok);
    // "0", "-3" or "12x" all yield no account.
    if (!ok || userId <= 0)
        return std::nullopt;
    return cloud::AccountToAccept{userId, items[1], mirrel::SecretText(items[2])};
}

std::optional<qint64> readNotebookId(const QString& msg) {
    bool ok = false;
    const qint64 id = msg.toLongLong(&ok);
    // Zero and negative ids are refused as well as unparsable text, so notebook 0 is never
    // produced.
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

cloud::Answer answerOf(MrActionResult result, QString msg) {
    return cloud::Answer{result, std::move(msg)};
}

} // namespace

cloud::SignInAnswer TdmNetClient::ReadSignIn(MrActionResult result, QString msg) {
    // Each field stays empty unless its own result picks it below.
    cloud::SignInAnswer signIn{result, QString(), std::nullopt, std::nullopt};
    // An unreadable text leaves account or notebookId as nullopt, which the dispatcher reports as
    // an unreadable answer.
    if (result == MRR_PROCESS_MESSAGE)
        signIn.account = readAccountToAccept(msg);
    else if (result == MRR_OPEN_NOTEBOOK)
        signIn.notebookId = readNotebookId(msg);
    else
        signIn.message = msg;
    // Runs on every branch, after the read values have been taken from msg.
    mirrel::SecretText::wipe(msg);
    return signIn;
}

cloud::Answer TdmNetClient::GetCaptcha(const QString& account, CaptchaImage& image) {
    QString msg;
    // The picture arrives through image; msg holds the failure text, if any.
    const MrActionResult result = net_.GetCaptcha(account, image, msg);
    return answerOf(result, std::move(msg));
}

cloud::SignInAnswer TdmNetClient::Login(const QString& account, const QString& password, const QString& captcha) {
    QString msg;
    const MrActionResult result = net_.Login(account, password, captcha, msg);
    return ReadSignIn(result, std::move(msg));
}

cloud::SignInAnswer TdmNetClient::LoginWechatNative(const QString& code) {
    QString msg;
    const MrActionResult result = net_.LoginWechatNative(msg, code);
    return ReadSignIn(result, std::move(msg));
}

cloud::Answer TdmNetClient::GetNotebooks() {
    QString msg;
    const MrActionResult result = net_.GetNotebooks(msg);
    return answerOf(result, std::move(msg));
}

cloud::Answer TdmNetClient::CreateNotebook(const QString& title, const QString& description) {
    QString msg;
    const MrActionResult result = net_.CreateNotebook(title, description, msg);
    return answerOf(result, std::move(msg));
}

cloud::Answer TdmNetClient::OpenNotebook(qint64 id, const QString& password) {
    QString msg;
    const MrActionResult result = net_.OpenNotebook(id, password, msg);
    return answerOf(result, std::move(msg));
}

cloud::Answer TdmNetClient::DoSync() {
    QString msg;
    const MrActionResult result = net_.DoSync(msg);
    return answerOf(result, std::move(msg));
}

cloud::Answer TdmNetClient::GetComments() {
    QString msg;
    const MrActionResult result = net_.GetComments(msg);
    return answerOf(result, std::move(msg));
}

cloud::Answer TdmNetClient::SendComments(const QString& text) {
    QString msg;
    const MrActionResult result = net_.SendComments(text, msg);
    return answerOf(result, std::move(msg));
}
