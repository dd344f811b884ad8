// What reaches the diagnostic hook: method, resource, status, elapsed time and byte counts, and our own error
// texts; never a form value, a header or a body. Every operation runs once against answers that carry marked
// secrets, and a capturing sink takes every line.
#include "CloudTestSupport.h"

using namespace std::chrono_literals;

TEST_F(CloudTest, NoFormValueHeaderOrBodyReachesTheLog) {
    const int nb = bindToNotebook();
    service.addRecord(nb, {{"title", "SECRET-server-record"}});
    service.addComment(userId, 0, "SECRET-comment-listed", 5);
    const std::string account = "SECRET-account@example.org";
    // A second account whose name, password, nickname and wechat code are all marked, for the
    // sign-in calls below.
    service.addAccount(account, "SECRET-password", "SECRET-nickname");
    service.addWechatCode("SECRET-wechat-code", account);
    // The bare "SECRET-" prefix also catches any marked value not listed one by one, such as
    // titles, descriptions and the sent comment.
    std::vector<std::string> secrets = {account,
                                        "SECRET-password",
                                        "SECRET-nickname",
                                        "SECRET-wechat-code",
                                        "SECRET-server-record",
                                        "SECRET-comment-listed",
                                        "SECRET-",
                                        store.token.toStdString(),
                                        store.mrsessionValue.toStdString()};

    PngCaptcha image;
    QString msg;
    net->GetCaptcha(qs(account), image, msg);
    // The captcha code the service issued for the account, needed for the sign-in and checked
    // against every line.
    const std::string captcha = service.captchaOf(account);
    net->Login(qs(account), QStringLiteral("SECRET-password"), qs(captcha), msg);
    net->LoginWechatNative(msg, QStringLiteral("SECRET-wechat-code"));
    // Each sign-in stored its own token, so the bound notebook's token is issued again for the
    // notebook calls.
    store.token = qs(service.issueToken(userId, nb)); // the sign-ins replaced it
    net->GetNotebooks(msg);
    net->CreateNotebook(QStringLiteral("SECRET-title"), QStringLiteral("SECRET-description"), msg);
    net->OpenNotebook(nb, QStringLiteral("SECRET-notebook-password"), msg);
    store.token = qs(service.issueToken(userId, nb));
    store.requestDocument =
        syncDocument(store, {{"inserts", FakeService::Json::array({{{"id", 1}, {"doc", "SECRET-doc"}}})}});
    net->DoSync(msg);
    net->GetComments(msg);
    net->SendComments(QStringLiteral("SECRET-comment-sent"), msg);
    net->GetSyncedFlag(msg);
    net->Report(QStringLiteral("SECRET-version"), msg);
    // Error answers whose bodies and headers carry secrets, and a status line with one.
    service.script("user/comments/",
                   FakeService::Answer::reply(400, "SECRET-error-body").header("X-Trace", "SECRET-header"));
    net->GetComments(msg);
    service.script("user/notebooks", FakeService::Answer::reply(200, "SECRET-not-json"));
    net->CreateNotebook(QStringLiteral("t"), QStringLiteral("d"), msg);
    service.script("noauth/login", FakeService::Answer::reply(202, R"({"nickname":"SECRET-nick-2"})")
                                       .header("Authorization", "SECRET-token-header"));
    net->Login(QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("c"), msg);
    service.script("user/records/synced", FakeService::Answer::reply(200, "SECRET-synced-body"));
    // This task's answer is posted back through the event loop; pumpUntil runs it until no task
    // waits, failing after 10 s.
    net->DoGetSyncedFlagTask();
    ASSERT_TRUE(pumpUntil([&] { return net->pendingTasks() == 0; }, 10s));
    // Every Authorization value actually sent is a token, so each is added to the secrets.
    for (const FakeService::Request& r : service.requests()) {
        for (const auto& [name, value] : r.headers) {
            if (name == "Authorization")
                secrets.push_back(value);
        }
    }

    const std::vector<QString> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // These lines show the hook got method, resource and status at all, so the checks below cannot
    // pass on a log that is merely empty.
    EXPECT_TRUE(log.contains(QStringLiteral("POST noauth/login: sending ")));
    EXPECT_TRUE(log.contains(QStringLiteral("POST user/records/sync: status 200 after ")));
    EXPECT_TRUE(log.contains(QStringLiteral("GET user/comments/: status 400 after ")));
    for (const QString& line : lines) {
        for (const std::string& secret : secrets)
            EXPECT_FALSE(line.contains(qs(secret))) << line.toStdString();
        EXPECT_FALSE(line.contains(qs(captcha))) << line.toStdString();
    }
}
