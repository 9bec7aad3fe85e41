#pragma once

#include <QString>

class HttpClient;
class Prompts;

// How a login attempt ended.
enum class LoginOutcome {
    MissingField,       // ID or password left blank
    Unreachable,        // the request to the customer-information page failed
    CannotAuthenticate, // the reply is not a user's record
    WrongPassword,
    Accepted,
};

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::MissingField;
    // "[code/ID] name" for lbl_Vendor, once accepted.
    QString vendorText;
    // The HTTP client's message when the page could not be reached.
    QString requestError;
};

// The login against the customer-information page, without a window: the
// dialogs go through `prompts`, the record fills ConnectionSettings.
class LoginStep {
public:
    LoginStep(HttpClient& http, Prompts& prompts) : http_(http), prompts_(prompts) {}

    // False, after telling the user, when the ID or the password is blank.
    bool FieldsGiven(const QString& id, const QString& password);
    // The request, the reply and the password comparison.
    LoginResult Authenticate(const QString& id, const QString& password);
    // The dialog that closes a successful login.
    void Welcome(const QString& id);

private:
    HttpClient& http_;
    Prompts& prompts_;
};
