// What the window's cloud dispatcher asks of the cloud client: whether the service is configured, the
// interactive operations by name, the captcha fetch, and the holding of the background tasks' answers.
// TdmNetClient passes each call to TdmNet; the dispatcher's tests put a scripted client in its place.
#pragma once

#include "MrGlobal.h"
#include "TdmNet.h"

#include <QString>

class NetClient {
  public:
    virtual ~NetClient() = default;

    // False when the service's address is missing from the settings file: nothing can be sent.
    virtual bool isConfigured() const = 0;
    virtual MrActionResult GetCaptcha(const QString& account, CaptchaImage& image, QString& msg) = 0;

    virtual MrActionResult Login(const QString& account, const QString& password, const QString& captcha,
                                 QString& msg) = 0;
    virtual MrActionResult LoginWechatNative(QString& msg, const QString& code) = 0;
    virtual MrActionResult GetNotebooks(QString& response_msg) = 0;
    virtual MrActionResult CreateNotebook(const QString& title, const QString& description, QString& response_msg) = 0;
    virtual MrActionResult OpenNotebook(qint64 id, const QString& password, QString& msg) = 0;
    virtual MrActionResult DoSync(QString& response_msg) = 0;
    virtual MrActionResult GetComments(QString& response_msg) = 0;
    virtual MrActionResult SendComments(const QString& msg, QString& response_msg) = 0;
    // While held, the background tasks' answers wait; releasing applies them.
    virtual void holdTaskResults(bool hold) = 0;
    // Ends the exchange in flight, if any: its operation answers with an error and applies nothing.
    virtual void abortExchange() = 0;
};

class TdmNetClient final : public NetClient {
  public:
    explicit TdmNetClient(TdmNet& net) : net_(net) {}

    bool isConfigured() const override { return net_.serviceSettings().isConfigured(); }
    MrActionResult GetCaptcha(const QString& account, CaptchaImage& image, QString& msg) override {
        return net_.GetCaptcha(account, image, msg);
    }

    MrActionResult Login(const QString& account, const QString& password, const QString& captcha,
                         QString& msg) override {
        return net_.Login(account, password, captcha, msg);
    }
    MrActionResult LoginWechatNative(QString& msg, const QString& code) override {
        return net_.LoginWechatNative(msg, code);
    }
    MrActionResult GetNotebooks(QString& response_msg) override { return net_.GetNotebooks(response_msg); }
    MrActionResult CreateNotebook(const QString& title, const QString& description, QString& response_msg) override {
        return net_.CreateNotebook(title, description, response_msg);
    }
    MrActionResult OpenNotebook(qint64 id, const QString& password, QString& msg) override {
        return net_.OpenNotebook(id, password, msg);
    }
    MrActionResult DoSync(QString& response_msg) override { return net_.DoSync(response_msg); }
    MrActionResult GetComments(QString& response_msg) override { return net_.GetComments(response_msg); }
    MrActionResult SendComments(const QString& msg, QString& response_msg) override {
        return net_.SendComments(msg, response_msg);
    }
    void holdTaskResults(bool hold) override { net_.holdTaskResults(hold); }
    void abortExchange() override { net_.abortExchange(); }

  private:
    TdmNet& net_;
};
