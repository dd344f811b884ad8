// The cloud operations that the window runs, one request type each, and the answers they give back: a request
// carries exactly what its operation needs, and a sign-in's answer carries the account to accept or the notebook
// to open again as values, read once where the cloud client hands them over.
#pragma once

#include "MrGlobal.h"
#include "text/SecretText.h"

#include <QString>

#include <optional>
#include <variant>

namespace cloud {

// Each request keeps its work code: the log names operations by it.
struct Sync {
    static constexpr int kCode = 0;
};
struct CreateNotebook {
    static constexpr int kCode = 1;
    QString title;
    QString description;
};
struct ListNotebooks {
    static constexpr int kCode = 2;
};
// Opens the notebook, then syncs.
struct OpenNotebook {
    static constexpr int kCode = 3;
    qint64 id = 0; // the service's ids are 64 bits
    QString password;
};
struct AccountSignIn {
    static constexpr int kCode = 4;
    QString account;
    QString password;
    QString captcha; // may be empty: the service answers that
};
struct WechatSignIn {
    static constexpr int kCode = 5;
    QString code;
};
struct SendComment {
    static constexpr int kCode = 8;
    QString text;
};
struct ListComments {
    static constexpr int kCode = 9;
};

// What an operation answers: its result and, for a failure, the text that explains it (the service's own, or
// the client's, which the window translates).
struct Answer {
    MrActionResult result = MRR_UNKNOWN_ERROR;
    QString message;
};

// The account that a sign-in by another account hands back to be accepted. Its token waits for the user's answer
// and is wiped once that is given.
struct AccountToAccept {
    qint64 userId = 0;
    QString nickname;
    mirrel::SecretText token;
};

// A sign-in's answer. With MRR_PROCESS_MESSAGE it holds the account to accept, with MRR_OPEN_NOTEBOOK the
// notebook to open again; either is missing when the client's answer did not read.
struct SignInAnswer {
    MrActionResult result = MRR_UNKNOWN_ERROR;
    QString message;
    std::optional<AccountToAccept> account;
    std::optional<qint64> notebookId;
};

} // namespace cloud

// One cloud operation for the window's dispatcher.
using NetWork = std::variant<cloud::Sync, cloud::CreateNotebook, cloud::ListNotebooks, cloud::OpenNotebook,
                             cloud::AccountSignIn, cloud::WechatSignIn, cloud::SendComment, cloud::ListComments>;

inline int workCode(const NetWork& work) {
    return std::visit([](const auto& w) { return w.kCode; }, work);
}
