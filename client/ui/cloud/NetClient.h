// What the window's cloud dispatcher asks of the cloud client: whether the service is configured, the
// interactive operations by name with their answers as values, the captcha fetch, and the holding of the
// background tasks' answers. TdmNetClient passes each call to TdmNet and reads what TdmNet hands back as text;
// the dispatcher's tests put a scripted client in its place.
#pragma once

#include "MrGlobal.h"
#include "TdmNet.h"
#include "cloud/NetWork.h"

#include <QString>

class NetClient {
  public:
    virtual ~NetClient() = default;

    // False when the service's address is missing from the settings file: nothing can be sent.
    virtual bool isConfigured() const = 0;
    virtual cloud::Answer GetCaptcha(const QString& account, CaptchaImage& image) = 0;

    virtual cloud::SignInAnswer Login(const QString& account, const QString& password, const QString& captcha) = 0;
    virtual cloud::SignInAnswer LoginWechatNative(const QString& code) = 0;
    virtual cloud::Answer GetNotebooks() = 0;
    virtual cloud::Answer CreateNotebook(const QString& title, const QString& description) = 0;
    virtual cloud::Answer OpenNotebook(qint64 id, const QString& password) = 0;
    virtual cloud::Answer DoSync() = 0;
    virtual cloud::Answer GetComments() = 0;
    virtual cloud::Answer SendComments(const QString& text) = 0;
    // While held, the background tasks' answers wait; releasing applies them.
    virtual void holdTaskResults(bool hold) = 0;
    // Ends the exchange in flight, if any: its operation answers with an error and applies nothing.
    virtual void abortExchange() = 0;
};

class TdmNetClient final : public NetClient {
  public:
    explicit TdmNetClient(TdmNet& net) : net_(net) {}

    bool isConfigured() const override { return net_.serviceSettings().isConfigured(); }
    cloud::Answer GetCaptcha(const QString& account, CaptchaImage& image) override;

    cloud::SignInAnswer Login(const QString& account, const QString& password, const QString& captcha) override;
    cloud::SignInAnswer LoginWechatNative(const QString& code) override;
    cloud::Answer GetNotebooks() override;
    cloud::Answer CreateNotebook(const QString& title, const QString& description) override;
    cloud::Answer OpenNotebook(qint64 id, const QString& password) override;
    cloud::Answer DoSync() override;
    cloud::Answer GetComments() override;
    cloud::Answer SendComments(const QString& text) override;
    void holdTaskResults(bool hold) override { net_.holdTaskResults(hold); }
    void abortExchange() override { net_.abortExchange(); }

    // A sign-in's answer from TdmNet's result and text: with MRR_PROCESS_MESSAGE the text is the account to
    // accept, three comma-text items (a positive user id, the nickname, the token); with MRR_OPEN_NOTEBOOK it is
    // the notebook id, a positive decimal integer of 64 bits. The text may hold a token: it is wiped here.
    static cloud::SignInAnswer ReadSignIn(MrActionResult result, QString msg);

  private:
    TdmNet& net_;
};
