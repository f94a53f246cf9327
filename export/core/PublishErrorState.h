#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Steps of a publishing run, recorded with each error.
enum PublishStep : int32_t {
    PublishStepNone = 0,
    PublishStepAccounts = 1,
    PublishStepLogin = 2,
    PublishStepContent = 3,
    PublishStepWebLogin = 4,
    PublishStepPictures = 5,
    PublishStepPost = 6,
    PublishStepLogout = 7,
};

// What went wrong in the last failed publishing call (0: nothing).
enum PublishErrorKind : int32_t {
    PublishErrorNone = 0,
    PublishErrorAccountSettings = 2,
    PublishErrorOpen = 3,
    PublishErrorSend = 4,
    PublishErrorUploadTimeout = 5,
    PublishErrorStatus = 6,
    PublishErrorAnswer = 7,
    PublishErrorUpload = 8,
    PublishErrorRefused = 9,
    PublishErrorDraft = 10,
    PublishErrorPictureFile = 11,
    PublishErrorResize = 12,
    PublishErrorMerge = 13,
    PublishErrorCancelled = 14,
    PublishErrorUnexpected = 15,
    PublishErrorPicturesNotAllowed = 16,
};

// The last error of the online clients: the step it happened in, its kind, a code and a text. One
// instance serves the program; every member is read and written under its own lock, because the
// upload worker and the account page's login on the user-interface thread both write it.
class PublishErrorState {
public:
    static PublishErrorState& Instance();

    void SetStep(int32_t step);
    // Also records the current step as the error's step.
    void SetKind(int32_t kind);
    void SetCode(int32_t code);
    void SetText(const std::string& text);
    // The service host ("name[:port]") of the exchange that failed; empty when none took part.
    void SetHost(const std::string& host);
    void Reset();

    int32_t ErrorStep() const;
    int32_t Kind() const;
    int32_t Code() const;
    std::string Text() const;
    std::string Host() const;

private:
    mutable std::mutex m_lock;
    int32_t m_step = 0;
    int32_t m_errorStep = 0;
    int32_t m_kind = 0;
    int32_t m_code = 0;
    std::string m_text;
    std::string m_host;
};

void SetPublishStep(int32_t step);
void SetPublishErrorKind(int32_t kind);
void SetPublishErrorCode(int32_t code);
void SetPublishErrorText(const std::string& text);
void SetPublishErrorHost(const std::string& host);
void ResetPublishError();
int32_t GetPublishErrorStep();
int32_t GetPublishErrorKind();
int32_t GetPublishErrorCode();
// The stored text with a carriage return before every line feed.
std::string GetPublishErrorText();
std::string GetPublishErrorHost();
